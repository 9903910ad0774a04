#pragma once

#include <utility>
#include <variant>

// A tagged union is a variant of one named struct per case, reachable through the union's name:
//
//     struct DoorCases {
//         struct Shut { bool operator==(const Shut&) const = default; };
//         struct Ajar { double angle; bool operator==(const Ajar&) const = default; };
//     };
//     struct Door : Union<DoorCases, DoorCases::Shut, DoorCases::Ajar> { using Union::Union; };
//
//     Door door = Door::Ajar{30};

namespace velmor {

template <class Names, class... Cases>
struct Union : Names, std::variant<Cases...> {
    using std::variant<Cases...>::variant;
};

template <class Case, class... Cases>
constexpr bool holds(const std::variant<Cases...>& value) {
    return std::holds_alternative<Case>(value);
}

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

/// Calls the handler that takes the value's case.
template <class Value, class... Handlers>
constexpr decltype(auto) match(Value&& value, Handlers... handlers) {
    return std::visit(Overloaded{std::move(handlers)...}, std::forward<Value>(value));
}

} // namespace velmor

#pragma once

// The vocabulary of the generated record layouts ("ffi/record_layouts.h").

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace velmor::core::ffi {

/// What the interface description says of a type, all in declared order.
/// - A record, or a case of a union, has `Fields` and `field_names`.
/// - An enum has its `name` and `case_names`.
/// - A union has those two, and `Cases`.
template <class T>
struct Layout;

template <auto... Pointers>
struct Members {};

template <class... Cases>
struct Alternatives {};

template <class T>
concept InterfaceRecord = requires {
    typename Layout<T>::Fields;
};

template <class T>
concept InterfaceUnion = requires {
    typename Layout<T>::Cases;
};

template <class T>
concept InterfaceEnum = std::is_enum_v<T> && requires {
    Layout<T>::case_names;
};

/// The position of `name` among `names`, or their number when it is missing.
template <std::size_t Count>
constexpr std::size_t position_of(const std::array<std::string_view, Count>& names,
                                  std::string_view name) {
    return static_cast<std::size_t>(std::ranges::find(names, name) - names.begin());
}

/// The record's field at a position, as in `field_at<position_of(field_names, "epoch")>(pane)`.
template <std::size_t Position, class Record>
constexpr auto& field_at(Record& record) {
    return [&]<auto... Pointers>(Members<Pointers...>)->auto& {
        return record.*std::get<Position>(std::tuple(Pointers...));
    }
    (typename Layout<std::remove_const_t<Record>>::Fields{});
}

} // namespace velmor::core::ffi

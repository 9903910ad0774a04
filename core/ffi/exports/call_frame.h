#pragma once

// What every exported function runs in.

#include "base/utf8.h"
#include "ffi/exports/panic.h"
#include "ffi/exports/passing.h"

#include <expected>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

namespace velmor::core::ffi {

/// Puts the exception being handled into `status`. Exhausted memory stops the process instead.
void report_panic(CallStatus& status) noexcept;

/// Panics with the text that names a malformed argument and its cause.
[[noreturn]] void fail_argument(std::string_view name, const LiftFailure& cause);

/// Owns what the caller passed for one argument, until the call ends.
template <class T>
class Argument {
public:
    Argument(std::string_view name, typename Passing<T>::Raw raw) noexcept
        : name_(name), held_(raw) {}

    /// The value, which may borrow from this object.
    auto lift() const {
        try {
            return Passing<T>::lift(held_);
        } catch (const LiftFailure& cause) {
            fail_argument(name_, cause);
        }
    }

private:
    std::string_view name_;
    typename Passing<T>::Held held_;
};

/// Runs `body`. If anything escapes it, reports code 2 and returns the zero value.
template <class Body>
auto guard_panics(CallStatus* status, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        report_panic(*status);
        return decltype(body())();
    }
}

/// Runs `operation` unless one of `texts`, whole text arguments, isn't UTF-8: the first such
/// gives the error that it is paired with. The lift takes a text as it stands, so an operation
/// that refuses ill-formed text says so here, before it runs.
template <class Error, class Operation>
auto unless_ill_formed(std::initializer_list<std::pair<std::string_view, Error>> texts,
                       Operation operation) -> decltype(operation()) {
    for (const auto& [text, refusal] : texts)
        if (!is_valid_utf8(text))
            return std::unexpected(refusal);
    return operation();
}

/// Runs `operation`, which lifts the arguments and returns a `Result`, or a `std::expected` of it
/// when there is an `Error`. The status is written only on failure.
template <class Result, class Error = void, class Operation>
typename Passing<Result>::Raw core_call(CallStatus* status, Operation operation) noexcept {
    using Raw = typename Passing<Result>::Raw;
    return guard_panics(status, [&]() -> Raw {
        if constexpr (!std::is_void_v<Error>) {
            auto outcome = operation();
            if (!outcome) {
                *status = {VELMOR_CALL_ERROR, Passing<Error>::lower(outcome.error())};
                return Raw();
            }
            if constexpr (!std::is_void_v<Result>)
                return Passing<Result>::lower(*std::move(outcome));
        } else if constexpr (std::is_void_v<Result>) {
            return operation();
        } else {
            return Passing<Result>::lower(operation());
        }
    });
}

} // namespace velmor::core::ffi

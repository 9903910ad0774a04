#pragma once

#include <concepts>
#include <limits>
#include <utility>

namespace velmor {

/// Converts to the nearest value that `To` can hold.
template <std::integral To, std::integral From>
constexpr To saturated(From value) {
    if (std::in_range<To>(value))
        return static_cast<To>(value);
    return value > 0 ? std::numeric_limits<To>::max() : std::numeric_limits<To>::min();
}

/// Truncates toward zero, to the nearest value that `To` can hold. Not-a-number gives 0.
template <std::integral To>
constexpr To saturated(double value) {
    using Limits = std::numeric_limits<To>;
    if (value >= static_cast<double>(Limits::max()))
        return Limits::max();
    if (value <= static_cast<double>(Limits::min()))
        return Limits::min();
    return value == value ? static_cast<To>(value) : 0;
}

template <std::integral T>
constexpr T saturatingAdd(T a, T b) {
    T sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <std::integral T>
constexpr T saturatingSubtract(T a, T b) {
    T difference;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    return b > 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

} // namespace velmor

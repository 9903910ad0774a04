#pragma once

// Calls an export of any signature with arguments cut from the fuzzer's input.

#include "velmor_core.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

namespace velmor::fuzz {

struct Input {
    /// An integer takes one signed byte, which reaches the values near 0 and near the maximum.
    /// A buffer takes a length byte and that many bytes.
    template <class T>
    T next() {
        if constexpr (std::is_same_v<T, CallStatus*>) {
            return &status;
        } else if constexpr (std::is_same_v<T, CallBuffer>) {
            const auto bytes = take(next<std::uint8_t>());
            return velmor_core_buffer_from_bytes({std::int32_t(bytes.size()), bytes.data()},
                                                 &status);
        } else {
            if (handle != 0)
                return static_cast<T>(std::exchange(handle, 0));
            const auto byte = take(1);
            return static_cast<T>(byte.empty() ? 0 : static_cast<std::int8_t>(byte[0]));
        }
    }

    std::span<const std::uint8_t> take(std::size_t size) {
        size = std::min(size, rest.size());
        return std::exchange(rest, rest.subspan(size)).first(size);
    }

    std::span<const std::uint8_t> rest;
    /// Passed as the next call's first argument, unless it is 0.
    std::uint64_t handle = 0;
    CallStatus status{};
};

struct ObjectType {
    std::uint64_t (*clone)(std::uint64_t, CallStatus*);
    void (*release)(std::uint64_t, CallStatus*);
};

struct Export {
    /// Returns the result if it is an integer or a handle.
    std::uint64_t (*call)(Input&);
    const ObjectType* takes;
    const ObjectType* makes;
};

inline void release(CallBuffer buffer) {
    CallStatus status{};
    velmor_core_buffer_free(buffer, &status);
    if (status.code != VELMOR_CALL_SUCCESS)
        std::abort();
}

template <class Result, class... Arguments>
std::uint64_t call_with(Result (*function)(Arguments...), Input& input) {
    const std::tuple<Arguments...> arguments{input.next<Arguments>()...};
    if constexpr (std::is_void_v<Result>)
        std::apply(function, arguments);
    else if constexpr (std::is_same_v<Result, CallBuffer>)
        release(std::apply(function, arguments));
    else
        return static_cast<std::uint64_t>(std::apply(function, arguments));
    return 0;
}

template <auto Function>
std::uint64_t call(Input& input) {
    return call_with(Function, input);
}

} // namespace velmor::fuzz

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace velmor::core::wire {

inline constexpr std::size_t max_varint_length = 10;

/// Set in every byte of a varint but the last.
inline constexpr std::uint8_t varint_continues = 0x80;

constexpr std::size_t varint_length(std::uint64_t value) {
    if (value < varint_continues) [[likely]]
        return 1;
    return (std::bit_width(value) + 6) / 7;
}

/// Writes `varint_length(value)` bytes at `out`.
constexpr void write_varint(std::uint64_t value, std::uint8_t* out) {
    for (; value >= varint_continues; value >>= 7)
        *out++ = static_cast<std::uint8_t>(value | varint_continues);
    *out = static_cast<std::uint8_t>(value);
}

/// Reads the varint at `at` and returns where it ends. Returns null if it is cut off by `end` or
/// exceeds 64 bits. A longer form than needed is accepted.
constexpr const std::uint8_t* read_varint(const std::uint8_t* at, const std::uint8_t* end,
                                          std::uint64_t& value) {
    std::uint64_t result = 0;
    for (unsigned shift = 0; at != end; shift += 7) {
        const std::uint64_t byte = *at++;
        if (shift == 7 * (max_varint_length - 1) && byte > 1)
            return nullptr;
        result |= (byte & ~std::uint64_t{varint_continues}) << shift;
        if (byte < varint_continues) {
            value = result;
            return at;
        }
    }
    return nullptr;
}

/// Maps 0, -1, 1, -2, ... to 0, 1, 2, 3, ..., so that small negative numbers stay short.
constexpr std::uint32_t to_zigzag(std::int32_t value) {
    return (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
}

constexpr std::int32_t from_zigzag(std::uint32_t value) {
    return static_cast<std::int32_t>((value >> 1) ^ -(value & 1));
}

} // namespace velmor::core::wire

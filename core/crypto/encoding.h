#pragma once

#include "base/bytes.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>

namespace velmor::core::crypto {

template <std::size_t Size>
using ByteArray = std::array<std::uint8_t, Size>;

/// Gives nothing unless there are exactly as many bytes as `Array` holds.
template <class Array>
std::optional<Array> to_array(ByteSpan bytes) {
    Array array;
    if (bytes.size() != array.size())
        return std::nullopt;
    std::ranges::copy(bytes, array.begin());
    return array;
}

inline Bytes to_bytes(ByteSpan bytes) {
    return {bytes.begin(), bytes.end()};
}

Bytes concatenate(std::initializer_list<ByteSpan> parts);

template <std::unsigned_integral T>
constexpr ByteArray<sizeof(T)> to_big_endian(T value) {
    ByteArray<sizeof(T)> bytes;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
    return bytes;
}

/// Reads the first bytes, which must be there.
template <std::unsigned_integral T>
constexpr T from_big_endian(ByteSpan bytes) {
    T value = 0;
    for (const std::uint8_t byte : bytes.first(sizeof(T)))
        value = static_cast<T>(value << 8 | byte);
    return value;
}

/// Two lowercase digits for each byte.
std::string to_hex(ByteSpan bytes);

/// Fills `out` from exactly two digits, of either case, for each of its bytes.
[[nodiscard]] bool from_hex(std::string_view text, std::span<std::uint8_t> out);

/// Appends the URL-safe base64 of `bytes`, without padding.
void append_base64url(std::string& text, ByteSpan bytes);

constexpr std::size_t base64url_decoded_size(std::string_view text) {
    return text.size() * 3 / 4;
}

/// Fills `out` from the one text that `append_base64url` writes for that many bytes: padding,
/// white space and stray trailing bits are all refused.
[[nodiscard]] bool from_base64url(std::string_view text, std::span<std::uint8_t> out);

} // namespace velmor::core::crypto

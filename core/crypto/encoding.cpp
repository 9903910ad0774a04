#include "crypto/encoding.h"

#include <charconv>

namespace velmor::core::crypto {
namespace {

constexpr std::string_view hex_digits = "0123456789abcdef";
constexpr std::string_view base64url_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::size_t base64url_size(std::size_t bytes) {
    return (bytes * 4 + 2) / 3;
}

} // namespace

Bytes concatenate(std::initializer_list<ByteSpan> parts) {
    std::size_t size = 0;
    for (const ByteSpan part : parts)
        size += part.size();
    Bytes whole;
    whole.reserve(size);
    for (const ByteSpan part : parts)
        whole.insert(whole.end(), part.begin(), part.end());
    return whole;
}

std::string to_hex(ByteSpan bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += hex_digits[byte >> 4];
        text += hex_digits[byte & 0x0F];
    }
    return text;
}

bool from_hex(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() != out.size() * 2)
        return false;
    const char* pair = text.data();
    for (std::uint8_t& byte : out) {
        if (std::from_chars(pair, pair + 2, byte, 16).ptr != pair + 2)
            return false;
        pair += 2;
    }
    return true;
}

void append_base64url(std::string& text, ByteSpan bytes) {
    text.reserve(text.size() + base64url_size(bytes.size()));
    std::uint32_t bits = 0;
    int count = 0;
    for (const std::uint8_t byte : bytes) {
        bits = bits << 8 | byte;
        for (count += 8; count >= 6; count -= 6)
            text += base64url_digits[bits >> (count - 6) & 0x3F];
    }
    if (count > 0)
        text += base64url_digits[bits << (6 - count) & 0x3F];
}

bool from_base64url(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() != base64url_size(out.size()))
        return false;
    std::uint32_t bits = 0;
    int count = 0;
    auto next = out.begin();
    for (const char digit : text) {
        const std::size_t value = base64url_digits.find(digit);
        if (value == std::string_view::npos)
            return false;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            *next++ = static_cast<std::uint8_t>(bits >> count);
        }
    }
    return (bits & ((1U << count) - 1)) == 0;
}

} // namespace velmor::core::crypto

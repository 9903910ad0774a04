#include "base/utf8.h"

#include "base/bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmor::core {
namespace {

using Word = std::uint64_t;
constexpr Word high_bits = 0x8080'8080'8080'8080;

Word load_word(const std::uint8_t* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

/// The length of the run of ASCII that `bytes` begins with. Nearly all of our text is such runs.
std::size_t ascii_run(ByteSpan bytes) {
    const std::uint8_t* const data = bytes.data();
    const std::size_t size = bytes.size();
    const auto word = [data](std::size_t offset) { return load_word(data + offset); };

    std::size_t run = 0;
    while (size - run >= 32 &&
           !((word(run) | word(run + 8) | word(run + 16) | word(run + 24)) & high_bits))
        run += 32;
    while (size - run >= 8 && !(word(run) & high_bits))
        run += 8;
    // The last word overlaps what is done already, and saves going through the tail byte by byte.
    if (size >= 8 && size - run < 8 && !(word(size - 8) & high_bits))
        return size;
    while (run < size && data[run] < 0x80)
        ++run;
    return run;
}

/// Whether `byte` may stand at `index` of a multi-byte character that begins with `lead`. The
/// second byte is what rules out overlong forms, surrogates and values above U+10FFFF.
bool may_follow(std::uint8_t lead, std::size_t index, std::uint8_t byte) {
    const std::uint8_t lowest = index > 1 ? 0x80 : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t highest = index > 1      ? 0xBF
                                 : lead == 0xED ? 0x9F
                                 : lead == 0xF4 ? 0x8F
                                                : 0xBF;
    return byte >= lowest && byte <= highest;
}

/// The length of the multi-byte character that `bytes` begins with, or 0 if it is ill-formed.
std::size_t sequence_length(ByteSpan bytes) {
    const std::uint8_t lead = bytes[0];
    const std::size_t length = std::countl_one(lead);
    if (lead < 0xC2 || lead > 0xF4 || length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!may_follow(lead, i, bytes[i]))
            return 0;
    }
    return length;
}

/// How many bytes from the start of `bytes` could begin one character: 1 for a byte that no
/// character begins with.
std::size_t maximal_subpart(ByteSpan bytes) {
    const std::uint8_t lead = bytes[0];
    const std::size_t length = lead < 0xC2 || lead > 0xF4 ? 1 : std::countl_one(lead);
    std::size_t taken = 1;
    while (taken < length && taken < bytes.size() && may_follow(lead, taken, bytes[taken]))
        ++taken;
    return taken;
}

} // namespace

bool is_valid_utf8(std::string_view text) {
    for (ByteSpan rest = bytes_of(text); !rest.empty();) {
        const std::size_t length = rest[0] < 0x80 ? ascii_run(rest) : sequence_length(rest);
        if (length == 0)
            return false;
        rest = rest.subspan(length);
    }
    return true;
}

std::string with_replacement_characters(std::string_view text) {
    std::string valid;
    for (ByteSpan rest = bytes_of(text); !rest.empty();) {
        std::size_t length = rest[0] < 0x80 ? ascii_run(rest) : sequence_length(rest);
        if (length > 0) {
            valid += text_of(rest.first(length));
        } else {
            length = maximal_subpart(rest);
            valid += "\xEF\xBF\xBD";
        }
        rest = rest.subspan(length);
    }
    return valid;
}

char32_t take_code_point(std::string_view& text) {
    const ByteSpan bytes = bytes_of(text);
    const int ones = std::countl_one(bytes[0]);
    const std::size_t length = std::clamp<std::size_t>(ones, 1, bytes.size());
    char32_t code_point = bytes[0] & (0x7F >> ones);
    for (std::size_t i = 1; i < length; ++i)
        code_point = code_point << 6 | (bytes[i] & 0x3F);
    text.remove_prefix(length);
    return code_point;
}

} // namespace velmor::core

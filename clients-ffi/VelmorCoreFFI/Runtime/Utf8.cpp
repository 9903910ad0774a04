#include "VelmorCoreFFI/Runtime/Utf8.h"

#include <cstdint>
#include <cstring>

namespace velmor {
namespace {

constexpr std::string_view replacementCharacter = "\uFFFD";

struct Sequence {
    std::size_t size;
    bool wellFormed;
};

/// The first character of `text`, or else the longest start of one, which is at least a byte.
Sequence firstSequence(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text.front());
    if (lead < 0xC2 || lead > 0xF4)
        return {1, lead < 0x80};

    const std::size_t size = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The second byte rules out overlong forms, surrogates and everything above U+10FFFF.
    std::uint8_t lowest = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    std::uint8_t highest = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t index = 1; index < size; ++index, lowest = 0x80, highest = 0xBF) {
        if (index == text.size())
            return {index, false};
        if (const auto byte = static_cast<std::uint8_t>(text[index]);
            byte < lowest || byte > highest)
            return {index, false};
    }
    return {size, true};
}

/// Removes the leading ASCII, which is most of any text, a word at a time.
void skipAscii(std::string_view& text) {
    for (std::uint64_t word; text.size() >= sizeof word; text.remove_prefix(sizeof word)) {
        std::memcpy(&word, text.data(), sizeof word);
        if (word & 0x8080808080808080)
            break;
    }
    while (!text.empty() && static_cast<std::uint8_t>(text.front()) < 0x80)
        text.remove_prefix(1);
}

} // namespace

bool isWellFormedUtf8(std::string_view text) {
    for (skipAscii(text); !text.empty(); skipAscii(text)) {
        const Sequence sequence = firstSequence(text);
        if (!sequence.wellFormed)
            return false;
        text.remove_prefix(sequence.size);
    }
    return true;
}

std::string wellFormedUtf8(std::string_view text) {
    if (isWellFormedUtf8(text))
        return std::string(text);
    std::string repaired;
    while (!text.empty()) {
        const Sequence sequence = firstSequence(text);
        repaired += sequence.wellFormed ? text.substr(0, sequence.size) : replacementCharacter;
        text.remove_prefix(sequence.size);
    }
    return repaired;
}

} // namespace velmor

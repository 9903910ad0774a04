#include "VelmorCoreFFI/Runtime/Utf8.h"

#include <cstdint>
#include <cstring>

namespace velmor {
namespace {

constexpr std::string_view replacementCharacter = "\uFFFD";

/// The high bit of each byte of a word, which only ASCII leaves clear.
constexpr std::uint64_t highBits = 0x8080808080808080;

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

std::uint64_t wordAt(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

/// Whether no byte of `text` has its high bit set. Most texts are short and all ASCII, so this
/// looks at a word at a time, the last one overlapping the others, and never stops early.
bool isAscii(std::string_view text) {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    if (size < sizeof(std::uint64_t)) {
        std::uint8_t high = 0;
        for (const char byte : text)
            high |= static_cast<std::uint8_t>(byte);
        return high < 0x80;
    }
    std::uint64_t high = wordAt(bytes + size - sizeof high);
    for (std::size_t offset = 0; offset + sizeof high <= size; offset += sizeof high)
        high |= wordAt(bytes + offset);
    return (high & highBits) == 0;
}

/// Removes the leading ASCII, which is most of any text, a word at a time.
void skipAscii(std::string_view& text) {
    while (text.size() >= sizeof(std::uint64_t) && (wordAt(text.data()) & highBits) == 0)
        text.remove_prefix(sizeof(std::uint64_t));
    while (!text.empty() && static_cast<std::uint8_t>(text.front()) < 0x80)
        text.remove_prefix(1);
}

} // namespace

bool isWellFormedUtf8(std::string_view text) {
    if (isAscii(text))
        return true;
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

#include "VelmorKit/Mac/Service/ShellWord.h"

#include <algorithm>

namespace velmor {
namespace {

/// Whether no shell gives the byte a meaning. That holds for everything outside ASCII.
bool isPlain(unsigned char byte) {
    constexpr std::string_view punctuation = "%+,-./:=@_";
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || punctuation.contains(static_cast<char>(byte));
}

} // namespace

std::string shellWord(std::string_view text) {
    if (!text.empty() && std::ranges::all_of(text, isPlain))
        return std::string(text);
    std::string word = "'";
    for (const char character : text) {
        if (character == '\'')
            word += R"('\'')";
        else
            word += character;
    }
    return word + '\'';
}

} // namespace velmor

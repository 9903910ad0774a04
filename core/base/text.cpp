#include "base/text.h"

#include <algorithm>
#include <cstdint>

namespace velmor::core {
namespace {

/// Every code point with the White_Space property.
constexpr std::string_view white_space[] = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\xc2\x85", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",   "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

/// The length of the white-space character that `matches`, or 0.
template <class Predicate>
std::size_t length_of_space(Predicate matches) {
    const auto space = std::ranges::find_if(white_space, matches);
    return space == std::end(white_space) ? 0 : space->size();
}

} // namespace

bool has_control_character(std::string_view text) {
    std::uint8_t previous = 0;
    for (const std::uint8_t byte : text) {
        // U+0080 to U+009F are encoded as C2 80 to C2 9F.
        if (byte < 0x20 || byte == 0x7f || (previous == 0xc2 && byte >= 0x80 && byte <= 0x9f))
            return true;
        previous = byte;
    }
    return false;
}

std::string_view trim_white_space(std::string_view text) {
    const auto leads = [&](std::string_view space) { return text.starts_with(space); };
    const auto trails = [&](std::string_view space) { return text.ends_with(space); };
    while (const std::size_t length = length_of_space(leads))
        text.remove_prefix(length);
    while (const std::size_t length = length_of_space(trails))
        text.remove_suffix(length);
    return text;
}

} // namespace velmor::core

#include "support/Bidi.h"

#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace velmor::testing {
namespace {

struct CloseBidi {
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

icu::UnicodeString utf16(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

} // namespace

bool readsLeftToRight(std::string_view text, std::string_view part) {
    const std::size_t at = text.rfind(part);
    if (at == std::string_view::npos)
        return false;
    // An isolated right-to-left letter after the text, for the algorithm leaves the levels of text
    // that is left to right throughout at the paragraph's, whatever it embeds or overrides.
    const icu::UnicodeString whole = utf16(std::string(text) + "\u2067\u05D0\u2069");
    const std::int32_t begin = utf16(text.substr(0, at)).length();
    const std::int32_t end = begin + utf16(part).length();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBiDi, CloseBidi> bidi(ubidi_open());
    ubidi_setPara(bidi.get(), whole.getBuffer(), whole.length(), UBIDI_DEFAULT_LTR, nullptr,
                  &status);
    if (U_FAILURE(status))
        return false;
    for (std::int32_t index = begin; index < end; ++index) {
        if (ubidi_getLevelAt(bidi.get(), index) != 0)
            return false;
    }
    return true;
}

} // namespace velmor::testing

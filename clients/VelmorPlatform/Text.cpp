#include "VelmorPlatform/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace velmor::Text {
namespace {

constexpr char32_t replacementCharacter = 0xfffd;

/// Reads the scalar at `offset` and moves past it. Negative for an ill-formed sequence.
UChar32 nextScalar(std::string_view text, std::size_t& offset) {
    UChar32 scalar;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, text.size(), scalar);
    return scalar;
}

bool isAscii(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char byte) { return byte < 0x80; });
}

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& byte : result)
        byte = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    return result;
}

bool turnsDirection(UChar32 scalar) {
    switch (u_charDirection(scalar)) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
        return true;
    default:
        return false;
    }
}

/// The directional controls that a text opens and has not closed yet, innermost last, as the
/// bidirectional algorithm matches them: a pop (U+202C) closes an embedding or override but never
/// reaches past an isolate, and an isolate's end (U+2069) closes the innermost isolate with all
/// that was opened within it.
class OpenDirections {
public:
    /// Whether the scalar goes into the wrap: false for an end of isolate that nothing opened.
    bool read(UChar32 scalar) {
        switch (u_charDirection(scalar)) {
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_OVERRIDE:
            open_.push_back(false);
            return true;
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
            open_.push_back(true);
            ++isolates_;
            return true;
        case U_POP_DIRECTIONAL_FORMAT:
            if (!open_.empty() && !open_.back())
                open_.pop_back();
            return true;
        case U_POP_DIRECTIONAL_ISOLATE:
            if (isolates_ == 0)
                return false;
            while (!open_.back())
                open_.pop_back();
            open_.pop_back();
            --isolates_;
            return true;
        default:
            return true;
        }
    }

    /// Closes what is open, innermost first.
    void close(std::string& text) {
        for (; !open_.empty(); open_.pop_back())
            text += open_.back() ? "\u2069" : "\u202C";
        isolates_ = 0;
    }

private:
    std::vector<bool> open_; // true for an isolate, false for an embedding or override
    std::size_t isolates_ = 0;
};

icu::StringPiece piece(std::string_view text) {
    return {text.data(), static_cast<std::int32_t>(text.size())};
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(piece(text));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    return text.toUTF8String(result);
}

/// ICU's data is linked in, so its services fail to open only when memory has run out.
template <class Service>
Service* opened(Service* service) {
    if (!service)
        std::abort();
    return service;
}

icu::UnicodeString compose(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    return opened(icu::Normalizer2::getNFCInstance(status))->normalize(text, status);
}

const icu::Locale& userLocale() {
    const icu::Locale& locale = icu::Locale::getDefault();
    const bool isPosix = std::string_view(locale.getVariant()) == "POSIX" ||
                         std::string_view(locale.getLanguage()) == "c";
    return isPosix ? icu::Locale::getEnglish() : locale;
}

bool containsFolded(std::string_view text, std::string_view part, std::uint32_t foldOptions) {
    if (part.empty())
        return false;
    if (foldOptions == U_FOLD_CASE_DEFAULT && isAscii(text) && isAscii(part))
        return asciiLowercased(text).contains(asciiLowercased(part));
    const auto folded = [&](std::string_view original) {
        return compose(compose(toUnicode(original)).foldCase(foldOptions));
    };
    return folded(text).indexOf(folded(part)) >= 0;
}

bool isAsciiAt(std::string_view text, std::size_t at) {
    return at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80;
}

/// Up to `limit` characters from the start of the text.
std::vector<std::string_view> leadingCharacters(std::string_view text, std::size_t limit) {
    // Two ASCII bytes are two characters but for CR LF, which is one; and a character ends after
    // LF whatever follows. So a run of ASCII is cut here, which spares most texts the break
    // iterator and the rules it loads. The iterator takes over at the first byte next to one that
    // is not ASCII, on a boundary that its rules agree with.
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < text.size() && result.size() < limit && isAsciiAt(text, start) &&
           isAsciiAt(text, start + 1)) {
        const std::size_t length = text.substr(start, 2) == "\r\n" ? 2 : 1;
        result.push_back(text.substr(start, length));
        start += length;
    }
    if (start == text.size() || result.size() == limit)
        return result;

    const std::string_view rest = text.substr(start);
    UErrorCode status = U_ZERO_ERROR;
    thread_local const std::unique_ptr<icu::BreakIterator> breaks(
        opened(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)));
    UText source = UTEXT_INITIALIZER;
    breaks->setText(utext_openUTF8(&source, rest.data(), std::ssize(rest), &status), status);
    for (std::int32_t from = 0, end = breaks->next();
         end != icu::BreakIterator::DONE && result.size() < limit;
         from = end, end = breaks->next()) {
        result.push_back(rest.substr(from, end - from));
    }
    utext_close(&source);
    return result;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        if (nextScalar(text, offset) < 0)
            return false;
    }
    return true;
}

std::string repaired(std::string_view text) {
    return isValidUtf8(text) ? std::string(text) : toUtf8(toUnicode(text));
}

std::u32string scalars(std::string_view text) {
    std::u32string result;
    for (std::size_t offset = 0; offset < text.size();) {
        const UChar32 scalar = nextScalar(text, offset);
        result.push_back(scalar < 0 ? replacementCharacter : static_cast<char32_t>(scalar));
    }
    return result;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t offset = 0; offset < text.size();)
        length += nextScalar(text, offset) > 0xffff ? 2 : 1;
    return length;
}

std::vector<std::string_view> characters(std::string_view text) {
    return leadingCharacters(text, std::numeric_limits<std::size_t>::max());
}

std::string_view prefix(std::string_view text, std::size_t count) {
    if (text.size() <= count)
        return text;
    const auto kept = leadingCharacters(text, count);
    return kept.empty() ? std::string_view() : std::string_view(text.begin(), kept.back().end());
}

std::string_view suffix(std::string_view text, std::size_t count) {
    if (count == 0)
        return {};
    const auto all = characters(text);
    return all.size() <= count ? text
                               : std::string_view(all[all.size() - count].begin(), text.end());
}

bool isWhitespace(std::string_view character) {
    std::size_t offset = 0;
    return !character.empty() && u_isUWhiteSpace(nextScalar(character, offset));
}

bool containsControlOrFormat(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const UChar32 scalar = nextScalar(text, offset);
        if (scalar >= 0 &&
            (U_GET_GC_MASK(scalar) & (U_GC_CC_MASK | U_GC_CF_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)))
            return true;
    }
    return false;
}

std::string isolated(std::string_view text) {
    bool turns = false;
    for (std::size_t offset = 0; !turns && offset < text.size();)
        turns = turnsDirection(nextScalar(text, offset));
    if (!turns)
        return std::string(text);
    constexpr std::string_view begin = "\u2068";
    constexpr std::string_view end = "\u2069";
    std::string result(begin);
    OpenDirections open;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const UChar32 scalar = nextScalar(text, offset);
        const std::string_view bytes = text.substr(start, offset - start);
        // A paragraph's end ends every isolate, so each line has a wrap of its own.
        if (scalar >= 0 && u_charDirection(scalar) == U_BLOCK_SEPARATOR) {
            open.close(result);
            result.append(end).append(bytes).append(begin);
        } else if (scalar < 0 || open.read(scalar)) {
            result += bytes;
        }
    }
    open.close(result);
    return result.append(end);
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = text.size();
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        if (!u_isUWhiteSpace(nextScalar(text, offset))) {
            begin = std::min(begin, start);
            end = offset;
        }
    }
    return text.substr(begin, end - begin);
}

std::string lowercased(std::string_view text) {
    if (isAscii(text))
        return asciiLowercased(text);
    return toUtf8(toUnicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
    return toUtf8(toUnicode(text).toUpper(icu::Locale::getRoot()));
}

std::string capitalized(std::string_view text) {
    const std::string_view first = prefix(text, 1);
    return uppercased(first).append(text.substr(first.size()));
}

std::string composed(std::string_view text) {
    return isAscii(text) ? std::string(text) : toUtf8(compose(toUnicode(text)));
}

std::strong_ordering compare(std::string_view a, std::string_view b) {
    // UTF-8 orders bytewise as its code points do.
    return isAscii(a) && isAscii(b) ? a <=> b : composed(a) <=> composed(b);
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return containsFolded(text, part, U_FOLD_CASE_DEFAULT);
}

std::string caseFolded(std::string_view text) {
    if (isAscii(text))
        return asciiLowercased(text);
    // A match in UTF-8 is one in UTF-16: both name whole scalars, and neither splits one.
    return toUtf8(compose(compose(toUnicode(text)).foldCase(U_FOLD_CASE_DEFAULT)));
}

bool localizedContainsIgnoringCase(std::string_view text, std::string_view part) {
    const std::string_view language = userLocale().getLanguage();
    const bool hasDotlessI = language == "tr" || language == "az";
    return containsFolded(text, part,
                          hasDotlessI ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
}

namespace {

/// The user's collation, blind to case. A collator is not safe to share between threads.
icu::Collator& caseBlindCollator() {
    thread_local const auto collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            opened(icu::Collator::createInstance(userLocale(), status)));
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return *collator;
}

} // namespace

std::weak_ordering localizedCompareIgnoringCase(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<int>(caseBlindCollator().compareUTF8(piece(a), piece(b), status)) <=> 0;
}

std::string localizedSortKeyIgnoringCase(std::string_view text) {
    const icu::UnicodeString unicode = toUnicode(text);
    std::string key(text.size() * 2 + 16, '\0');
    for (;;) {
        const std::int32_t length =
            caseBlindCollator().getSortKey(unicode, reinterpret_cast<std::uint8_t*>(key.data()),
                                           static_cast<std::int32_t>(key.size()));
        if (static_cast<std::size_t>(length) <= key.size()) {
            key.resize(static_cast<std::size_t>(length));
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

std::string replacing(std::string_view text, std::string_view part, std::string_view replacement) {
    std::string result;
    for (std::size_t at; (at = text.find(part)) != std::string_view::npos;
         text.remove_prefix(at + part.size()))
        result.append(text.substr(0, at)).append(replacement);
    return result.append(text);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t end; (end = text.find(separator)) != std::string_view::npos;
         text.remove_prefix(end + 1))
        pieces.push_back(text.substr(0, end));
    pieces.push_back(text);
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string result;
    for (const std::string& piece : pieces) {
        if (&piece != &pieces.front())
            result += separator;
        result += piece;
    }
    return result;
}

} // namespace velmor::Text

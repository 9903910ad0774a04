#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

/// Unicode text services over UTF-8. A character is what a reader sees as one (a grapheme cluster);
/// a scalar is a code point. Returned views point into the argument. Ill-formed bytes are safe
/// everywhere and count as U+FFFD.
namespace velmor::Text {

bool isValidUtf8(std::string_view text);

/// The text with U+FFFD in place of each ill-formed sequence.
std::string repaired(std::string_view text);

std::u32string scalars(std::string_view text);

std::size_t utf16Length(std::string_view text);

std::vector<std::string_view> characters(std::string_view text);

/// The first or last `count` characters, or all of a shorter text.
std::string_view prefix(std::string_view text, std::size_t count);
std::string_view suffix(std::string_view text, std::size_t count);

/// Whether the first scalar is white space, line breaks included.
bool isWhitespace(std::string_view character);

/// Whether a scalar is of the general category Cc or Cf, or is the line or paragraph separator
/// (U+2028, U+2029): those break a line as a line feed does.
bool containsControlOrFormat(std::string_view text);

/// A text from elsewhere, such as a host's, ready to be put among the phone's own words. When it
/// holds right-to-left characters or directional controls, each of its lines comes wrapped in
/// U+2068 … U+2069, with the embeddings, overrides and isolates that it leaves open closed before
/// the U+2069, and without any U+2069 that would close the wrap itself early; so it can't change
/// the direction of the words around it. Its characters are otherwise unchanged, and any other text
/// is returned as it is.
std::string isolated(std::string_view text);

/// The text without white space and line breaks at either end.
std::string_view trimmed(std::string_view text);

/// Full case mappings, the same in every locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

/// The text with its first character upper-cased and the rest unchanged.
std::string capitalized(std::string_view text);

/// The canonically composed form (NFC).
std::string composed(std::string_view text);

/// Orders by the code points of the composed forms, the same in every locale.
std::strong_ordering compare(std::string_view a, std::string_view b);

/// Searches without regard to case; accents count. An empty `part` is never found.
bool containsIgnoringCase(std::string_view text, std::string_view part);

/// The form in which the search above compares: a `part` that is not empty is found in a text
/// exactly when its folded form is a run of the text's folded form. For texts searched again and
/// again, which are then folded once.
std::string caseFolded(std::string_view text);

/// The same by the case rules of the user's locale.
bool localizedContainsIgnoringCase(std::string_view text, std::string_view part);

/// Orders as the user's locale does (English under C and POSIX), without regard to case.
std::weak_ordering localizedCompareIgnoringCase(std::string_view a, std::string_view b);

/// A key whose byte order is the order above, so that many texts are sorted at a key each.
std::string localizedSortKeyIgnoringCase(std::string_view text);

/// The text with `replacement` for each occurrence of `part`, which must not be empty.
std::string replacing(std::string_view text, std::string_view part, std::string_view replacement);

/// The pieces between separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator);

std::string joined(const std::vector<std::string>& pieces, std::string_view separator);

} // namespace velmor::Text

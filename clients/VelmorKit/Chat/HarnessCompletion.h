#pragma once

#include "VelmorCoreFFI/Records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The text rules of a draft's harness tokens. A token starts with a trigger character ("/" only
/// at the very start of the draft, "$" or "@" anywhere), may hold double-quoted stretches and
/// backslash escapes, and ends at the first white space outside quotes. Walks go by characters
/// (grapheme clusters); carets and ranges are UTF-16 offsets, the unit of the text views. A caret
/// is valid when it lies on a character boundary of the draft, its end included.
namespace velmor::HarnessCompletion {

inline constexpr std::array<std::string_view, 3> triggers{"/", "$", "@"};

bool isTrigger(std::string_view character);

struct Utf16Range {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const Utf16Range&) const = default;
};

struct Query {
    std::string prefix; ///< The token's trigger character.
    std::string text;   ///< What was typed between the trigger and the caret, unquoted.
    Utf16Range range;   ///< The whole token.
    bool operator==(const Query&) const = default;
};

struct Result {
    std::string draft;
    std::int64_t caretUTF16 = 0;
    bool operator==(const Result&) const = default;
};

/// The token that holds the caret (no caret means the end of the draft), or nothing for an
/// invalid caret, an empty draft, a caret in white space or at a token's very start, or a token
/// that starts with no trigger.
std::optional<Query> query(std::string_view draft, std::optional<std::int64_t> caretUTF16);

/// Puts `token` in place of the token under the caret, or at the caret when there is none, with
/// one space on either side where the text lacks one; `promptStart` moves it to the front of the
/// draft instead. An empty token or an invalid caret gives the draft unchanged and the caret
/// clamped to it.
Result inserting(std::string_view token, std::string_view draft,
                 std::optional<std::int64_t> caretUTF16, HarnessPlacement placement);

/// "@" and the path, quoted and escaped when it holds white space, a double quote or a backslash.
std::string fileToken(std::string_view path);

/// The plain text: backslashes escape the next character, double quotes are dropped, and a lone
/// backslash at the end stays.
std::string unquoted(std::string_view text);

} // namespace velmor::HarnessCompletion

#pragma once

#include <string>
#include <string_view>

namespace velmor::core {

/// Whether `text` is well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

/// `text` with each ill-formed part replaced by one U+FFFD, the parts cut as Unicode advises: each
/// is the longest run of bytes that could begin a character.
std::string with_replacement_characters(std::string_view text);

/// Removes the first character of `text`, which must be well-formed and not empty, and returns it.
char32_t take_code_point(std::string_view& text);

} // namespace velmor::core

#pragma once

#include <string>
#include <string_view>

namespace velmor {

bool isWellFormedUtf8(std::string_view text);

/// `text` with U+FFFD in place of each ill-formed sequence.
std::string wellFormedUtf8(std::string_view text);

} // namespace velmor

#pragma once

// Rules on UTF-8 text. They are safe on any bytes.

#include <string_view>

namespace velmor::core {

/// Whether `text` holds a code point from U+0000 to U+001F or from U+007F to U+009F.
bool has_control_character(std::string_view text);

/// `text` without its leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

} // namespace velmor::core

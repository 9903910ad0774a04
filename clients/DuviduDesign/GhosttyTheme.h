#pragma once

#include <array>
#include <string>
#include <string_view>

/// The palette as a theme for the terminal renderer.
namespace velmor::GhosttyTheme {

inline constexpr double fontSize = 10;

/// The six upper-case hexadecimal digits of a colour token's base value.
std::string hex(std::string_view tokenName);

/// The sixteen terminal colours.
std::array<std::string, 16> palette();

/// One setting a line, without a final line feed.
std::string configuration();

} // namespace velmor::GhosttyTheme

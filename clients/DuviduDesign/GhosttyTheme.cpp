#include "DuviduDesign/GhosttyTheme.h"

#include "DuviduDesign/VelmorSemanticColor.h"

#include <fmt/format.h>

#include <cmath>

namespace velmor::GhosttyTheme {
namespace {

constexpr double configuredFontSize = 7.5;

constexpr std::array<std::string_view, 16> paletteTokens{
    "code",   "red", "green", "ember", "ansiBlue", "ansiMagenta", "ansiCyan", "text2",
    "muted2", "red", "green", "ember", "ansiBlue", "ansiMagenta", "ansiCyan", "text"};

} // namespace

std::string hex(std::string_view tokenName) {
    const auto& color = VelmorSemanticColor::definition(tokenName).value;
    return fmt::format("{:02X}{:02X}{:02X}", std::lround(color.red * 255),
                       std::lround(color.green * 255), std::lround(color.blue * 255));
}

std::array<std::string, 16> palette() {
    std::array<std::string, 16> colors;
    std::ranges::transform(paletteTokens, colors.begin(), hex);
    return colors;
}

std::string configuration() {
    std::string text = fmt::format("font-size = {}\n"
                                   "window-padding-x = 0\n"
                                   "window-padding-y = 0\n"
                                   "background = #{}\n"
                                   "foreground = #{}\n"
                                   "cursor-color = #{}\n"
                                   "cursor-text = #{}\n"
                                   "selection-background = #{}\n"
                                   "selection-foreground = #{}",
                                   configuredFontSize, hex("code"), hex("text"), hex("accent"),
                                   hex("code"), hex("tabsPill"), hex("text"));
    for (int index = 0; const auto& color : palette())
        text += fmt::format("\npalette = {}=#{}", index++, color);
    return text;
}

} // namespace velmor::GhosttyTheme

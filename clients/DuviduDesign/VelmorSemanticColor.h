#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

/// The palette, which is dark only. Tokens are named by role: a `Soft` suffix is the same hue as a
/// low-alpha fill, and `Edge` the same hue as a stroke.
namespace velmor::VelmorSemanticColor {

/// sRGB components from 0 to 1.
struct RGBA {
    double red;
    double green;
    double blue;
    double alpha;

    bool operator==(const RGBA&) const = default;
};

struct Definition {
    std::string_view name;
    RGBA value;
    /// Replaces `value` while the system asks for increased contrast.
    std::optional<RGBA> increasedContrast;
};

constexpr RGBA rgba(int red, int green, int blue, int alpha = 255) {
    return {red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0};
}

inline constexpr auto definitions = std::to_array<Definition>({
    {"ground", rgba(17, 21, 18)},
    {"card", rgba(30, 36, 31)},
    {"glass", rgba(30, 36, 31)},
    {"card2", rgba(43, 51, 44)},
    {"code", rgba(12, 16, 13)},
    {"scrim", rgba(0, 0, 0, 153)},
    {"text", rgba(236, 239, 232)},
    {"text2", rgba(210, 216, 206), rgba(236, 239, 232)},
    {"muted", rgba(154, 166, 155), rgba(210, 216, 206)},
    {"muted2", rgba(102, 112, 100)},
    {"line", rgba(255, 255, 255, 20), rgba(255, 255, 255, 43)},
    {"lineStrong", rgba(255, 255, 255, 43), rgba(255, 255, 255, 66)},
    {"chip", rgba(255, 255, 255, 18)},
    {"tint", rgba(255, 255, 255, 15)},
    {"tabs", rgba(255, 255, 255, 15)},
    {"tabsPill", rgba(58, 68, 59)},
    {"accent", rgba(232, 227, 210)},
    {"accentSoft", rgba(232, 227, 210, 43)},
    {"accentEdge", rgba(232, 227, 210, 115)},
    {"onAccent", rgba(27, 31, 26)},
    {"ember", rgba(226, 139, 59)},
    {"emberSoft", rgba(226, 139, 59, 46)},
    {"green", rgba(147, 187, 142)},
    {"greenSoft", rgba(147, 187, 142, 41)},
    {"red", rgba(224, 90, 72)},
    {"redSoft", rgba(224, 90, 72, 38)},
    {"claude", rgba(217, 119, 87)},
    {"claudeSoft", rgba(217, 119, 87, 41)},
    {"codex", rgba(171, 176, 164)},
    {"codexSoft", rgba(171, 176, 164, 38)},
    {"bubble", rgba(43, 51, 44)},
    {"bubbleEdge", rgba(255, 255, 255, 20)},
    {"ansiBlue", rgba(140, 163, 180)},
    {"ansiMagenta", rgba(196, 160, 182)},
    {"ansiCyan", rgba(141, 184, 176)},
});

/// The name must be one of the table's.
constexpr const Definition& definition(std::string_view name) {
    const auto found = std::ranges::find(definitions, name, &Definition::name);
    if (found == definitions.end())
        throw std::invalid_argument("no such colour token");
    return *found;
}

} // namespace velmor::VelmorSemanticColor

namespace velmor {

/// One token of the palette. Models hand these out; a view resolves one when it draws.
class SemanticColor {
public:
    consteval explicit SemanticColor(std::string_view name)
        : definition_(&VelmorSemanticColor::definition(name)) {}

    constexpr std::string_view name() const { return definition_->name; }

    constexpr VelmorSemanticColor::RGBA resolved(bool increasedContrast = false) const {
        const auto& variant = definition_->increasedContrast;
        return increasedContrast && variant ? *variant : definition_->value;
    }

    bool operator==(const SemanticColor&) const = default;

private:
    const VelmorSemanticColor::Definition* definition_;
};

} // namespace velmor

namespace velmor::VelmorSemanticColor {

inline constexpr SemanticColor ground("ground");
inline constexpr SemanticColor card("card");
inline constexpr SemanticColor glass("glass");
inline constexpr SemanticColor card2("card2");
inline constexpr SemanticColor code("code");
inline constexpr SemanticColor scrim("scrim");
inline constexpr SemanticColor text("text");
inline constexpr SemanticColor text2("text2");
inline constexpr SemanticColor muted("muted");
inline constexpr SemanticColor muted2("muted2");
inline constexpr SemanticColor line("line");
inline constexpr SemanticColor lineStrong("lineStrong");
inline constexpr SemanticColor chip("chip");
inline constexpr SemanticColor tint("tint");
inline constexpr SemanticColor tabs("tabs");
inline constexpr SemanticColor tabsPill("tabsPill");
inline constexpr SemanticColor accent("accent");
inline constexpr SemanticColor accentSoft("accentSoft");
inline constexpr SemanticColor accentEdge("accentEdge");
inline constexpr SemanticColor onAccent("onAccent");
inline constexpr SemanticColor ember("ember");
inline constexpr SemanticColor emberSoft("emberSoft");
inline constexpr SemanticColor green("green");
inline constexpr SemanticColor greenSoft("greenSoft");
inline constexpr SemanticColor red("red");
inline constexpr SemanticColor redSoft("redSoft");
inline constexpr SemanticColor claude("claude");
inline constexpr SemanticColor claudeSoft("claudeSoft");
inline constexpr SemanticColor codex("codex");
inline constexpr SemanticColor codexSoft("codexSoft");
inline constexpr SemanticColor bubble("bubble");
inline constexpr SemanticColor bubbleEdge("bubbleEdge");
inline constexpr SemanticColor ansiBlue("ansiBlue");
inline constexpr SemanticColor ansiMagenta("ansiMagenta");
inline constexpr SemanticColor ansiCyan("ansiCyan");

inline constexpr RGBA codeComponents = code.resolved();

/// Shadows are the ground colour at an opacity.
constexpr RGBA shadow(double opacity) {
    RGBA color = ground.resolved();
    color.alpha = opacity;
    return color;
}

} // namespace velmor::VelmorSemanticColor

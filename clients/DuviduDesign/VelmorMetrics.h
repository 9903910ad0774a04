#pragma once

#include <algorithm>
#include <array>

/// Spacing steps, shape sizes and corner radii, in points.
namespace velmor {

namespace VelmorSpacing {
inline constexpr double hair = 2;
inline constexpr double micro = 4;
inline constexpr double snug = 6;
inline constexpr double compact = 8;
inline constexpr double rowInset = 10;
inline constexpr double standard = 12;
inline constexpr double card = 14;
inline constexpr double screen = 16;
inline constexpr double section = 20;
} // namespace VelmorSpacing

namespace VelmorShape {
inline constexpr double pill40 = 40;
inline constexpr double pill44 = 44;
inline constexpr double pill48 = 48;
inline constexpr double pill56 = 56;
inline constexpr double pill60 = 60;
inline constexpr std::array<double, 5> pills{pill40, pill44, pill48, pill56, pill60};
inline constexpr double badge = 20;
inline constexpr double chip = 32;
inline constexpr double sectionCount = 18;
inline constexpr double card = 20;
inline constexpr double nested = 14;
inline constexpr double nestedLarge = 16;
inline constexpr double sheetTop = 28;
inline constexpr double glyph = 20;
inline constexpr double dot = 8;
inline constexpr double voicePill = 64;
/// Larger than any surface, so that it rounds a rectangle into a capsule.
inline constexpr double capsule = 999;
} // namespace VelmorShape

namespace VelmorComposerSize {
inline constexpr double rest = 56;
inline constexpr double composerBar = 44;
inline constexpr double voicePill = 64;
} // namespace VelmorComposerSize

/// The 44-point minimum hit target.
namespace VelmorTarget {
inline constexpr double minimum = 44;

/// The outset on each side that brings a control of this size up to the minimum.
constexpr double grow(double size) {
    return std::max(0.0, (minimum - size) / 2);
}

constexpr double target(double size) {
    return size + 2 * grow(size);
}
} // namespace VelmorTarget

/// How a pressed button answers.
namespace VelmorPress {
inline constexpr double pressedScale = 0.97;
inline constexpr double pressedOpacity = 0.86;
/// The press settles like a critically damped spring of this response.
inline constexpr double responseSeconds = 0.32;
} // namespace VelmorPress

} // namespace velmor

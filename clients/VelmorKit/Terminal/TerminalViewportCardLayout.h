#pragma once

namespace velmor {

/// The geometry of the card in which a terminal pane is shown: a plain card in the terminal's
/// background colour that fills the space offered above the input plane, less a gap, with the
/// terminal surface inset from its sides and bottom and flush with its top. In points.
namespace TerminalViewportCardLayout {

/// The surface's inset from the card's left, right and bottom edges.
inline constexpr double contentInset = 8;
/// Between the card's bottom edge and the input plane.
inline constexpr double inputGap = 8;

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Rect&) const = default;
};

/// At the origin, as wide as offered and as tall as what the input plane and its gap leave; a
/// length that would not be positive is 0. A negative input plane counts as none.
Rect cardRect(Size contentSize, double inputPlaneHeight);

/// Inside the card: flush with its top, inset by `contentInset` (or half the card's width, when
/// that is less) from its sides, and by `contentInset` from its bottom.
Rect surfaceRect(Size contentSize, double inputPlaneHeight);

} // namespace TerminalViewportCardLayout

} // namespace velmor

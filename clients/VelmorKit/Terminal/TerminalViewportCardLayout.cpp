#include "VelmorKit/Terminal/TerminalViewportCardLayout.h"

#include <algorithm>

namespace velmor::TerminalViewportCardLayout {
namespace {

/// A length that is not positive, not a number included, is none.
double positive(double length) {
    return length > 0 ? length : 0;
}

} // namespace

Rect cardRect(Size contentSize, double inputPlaneHeight) {
    const double plane = std::max(inputPlaneHeight, 0.0);
    return {0, 0, positive(contentSize.width), positive(contentSize.height - plane - inputGap)};
}

Rect surfaceRect(Size contentSize, double inputPlaneHeight) {
    const Rect card = cardRect(contentSize, inputPlaneHeight);
    const double side = std::min(card.width * 0.5, contentInset);
    return {side, 0, card.width - 2 * side, positive(card.height - contentInset)};
}

} // namespace velmor::TerminalViewportCardLayout

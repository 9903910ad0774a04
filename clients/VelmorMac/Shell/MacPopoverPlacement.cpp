#include "VelmorMac/Shell/MacPopoverPlacement.h"

#include <algorithm>

namespace velmor {
namespace {

/// The start of a span of `length` that lies within [first, last], or at `first` where it can't.
int within(int start, int length, int first, int last) {
    return std::max(first, std::min(start, last + 1 - length));
}

} // namespace

QPoint MacPopoverPlacement::position(QPoint click, QSize size, QMargins margins, QRect room) {
    // Centred across from the tray's edge of the work area; the gap is the panel's, so a window
    // whose margin is wider than it touches that edge.
    const int centredX =
        click.x() - margins.left() - (size.width() - margins.left() - margins.right()) / 2;
    const int centredY =
        click.y() - margins.top() - (size.height() - margins.top() - margins.bottom()) / 2;
    QPoint at;
    if (click.y() < room.top()) {
        at = {centredX, room.top() + gap - margins.top()};
    } else if (click.y() > room.bottom()) {
        at = {centredX, room.bottom() + 1 - gap + margins.bottom() - size.height()};
    } else if (click.x() < room.left()) {
        at = {room.left() + gap - margins.left(), centredY};
    } else if (click.x() > room.right()) {
        at = {room.right() + 1 - gap + margins.right() - size.width(), centredY};
    } else if (click.y() < room.center().y()) {
        at = {centredX, click.y() + 1 + gap};
    } else {
        at = {centredX, click.y() - gap - size.height()};
    }
    return {within(at.x(), size.width(), room.left(), room.right()),
            within(at.y(), size.height(), room.top(), room.bottom())};
}

} // namespace velmor

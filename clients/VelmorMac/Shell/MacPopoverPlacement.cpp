#include "VelmorMac/Shell/MacPopoverPlacement.h"

#include <algorithm>

namespace velmor {
namespace {

/// The start of a span of `length` that lies within [first, last]. Where it can't, it begins at
/// `first`, or ends at `last` where that is the side to keep.
int within(int start, int length, int first, int last, bool keepLast) {
    if (length > last + 1 - first)
        return keepLast ? last + 1 - length : first;
    return std::clamp(start, first, last + 1 - length);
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
    const bool trayRight = click.x() > room.right();
    const bool trayBelow =
        click.y() > room.bottom() || (room.contains(click) && click.y() >= room.center().y());
    return {within(at.x(), size.width(), room.left(), room.right(), trayRight),
            within(at.y(), size.height(), room.top(), room.bottom(), trayBelow)};
}

QMargins MacPopoverPlacement::fitted(QMargins margins, QSize panel, QSize room) {
    int excess = panel.height() + margins.top() + margins.bottom() - room.height();
    if (excess > 0) {
        const int fromBottom = std::min(excess, margins.bottom());
        margins.setBottom(margins.bottom() - fromBottom);
        margins.setTop(std::max(0, margins.top() - (excess - fromBottom)));
    }
    const int side = std::max(0, (room.width() - panel.width()) / 2);
    margins.setLeft(std::min(margins.left(), side));
    margins.setRight(std::min(margins.right(), side));
    return margins;
}

} // namespace velmor

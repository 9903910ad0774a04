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
    // The panel's place, centred across from the tray's edge of the work area.
    const QSize panel = size.shrunkBy(margins);
    const int centredX = click.x() - panel.width() / 2;
    const int centredY = click.y() - panel.height() / 2;
    QPoint at;
    if (click.y() < room.top()) {
        at = {centredX, room.top() + gap};
    } else if (click.y() > room.bottom()) {
        at = {centredX, room.bottom() + 1 - gap - panel.height()};
    } else if (click.x() < room.left()) {
        at = {room.left() + gap, centredY};
    } else if (click.x() > room.right()) {
        at = {room.right() + 1 - gap - panel.width(), centredY};
    } else if (click.y() < room.center().y()) {
        at = {centredX, click.y() + 1 + gap};
    } else {
        at = {centredX, click.y() - gap - panel.height()};
    }
    const bool trayRight = click.x() > room.right();
    const bool trayBelow =
        click.y() > room.bottom() || (room.contains(click) && click.y() >= room.center().y());
    return QPoint(within(at.x(), panel.width(), room.left(), room.right(), trayRight),
                  within(at.y(), panel.height(), room.top(), room.bottom(), trayBelow)) -
           QPoint(margins.left(), margins.top());
}

} // namespace velmor

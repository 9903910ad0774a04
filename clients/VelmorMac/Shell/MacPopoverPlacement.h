#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

namespace velmor {

/// Where the popover's window goes beside the tray icon, in the desktop's coordinates.
///
/// The panel, the window less the margins that hold its shadow, lies within the screen's work area:
/// a window manager need not keep a window off the panels, and a panel over the icon would take the
/// click that should close it. Beside a panel at an edge of the screen, the popover's panel lies a
/// small gap from the work area's edge there, across from the icon; where the icon lies within the
/// work area (a desktop that doesn't tell where its panels are), the panel keeps clear of the point
/// clicked, below it in the upper half of the screen and above it in the lower half. A panel larger
/// than the work area keeps to the icon's side of it and passes the far side. The margins may lie
/// over the desktop's panel or past the screen's edge, since clicks on them go through to what lies
/// beneath: so the panel stays where it is as they come and go with a compositing manager.
struct MacPopoverPlacement {
    /// The gap between the panel and the tray's edge of the work area, or the point clicked.
    static constexpr int gap = 4;

    /// The window's top-left corner. `click` is where the tray icon was clicked, `size` the
    /// window's, `margins` the part of it around the panel that shows nothing but a shadow, and
    /// `room` the work area of the screen clicked on.
    static QPoint position(QPoint click, QSize size, QMargins margins, QRect room);
};

} // namespace velmor

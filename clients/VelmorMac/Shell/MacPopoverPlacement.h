#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

namespace velmor {

/// Where the popover's window goes beside the tray icon, in the desktop's coordinates.
///
/// The whole window, margins and all, stays within the screen's work area: a window manager need
/// not keep a window off the panels, and a window over the icon would take the click that should
/// close it. Beside a panel at an edge of the screen, the popover's panel lies a small gap from the
/// work area's edge there, across from the icon; where the icon lies within the work area (a
/// desktop that doesn't tell where its panels are), the window keeps clear of the point clicked,
/// below it in the upper half of the screen and above it in the lower half. A window larger than
/// the work area keeps to the icon's side of it and passes the far side.
struct MacPopoverPlacement {
    /// The gap between the panel and the tray's edge of the work area, or the point clicked.
    static constexpr int gap = 4;

    /// The window's top-left corner. `click` is where the tray icon was clicked, `size` the
    /// window's, `margins` the part of it around the panel that shows nothing but a shadow, and
    /// `room` the work area of the screen clicked on.
    static QPoint position(QPoint click, QSize size, QMargins margins, QRect room);

    /// The shadow's `margins` around a panel of `panel` that leave the window within `room`. Where
    /// the work area is too short or narrow for them, they give way, the shadow's tail below the
    /// panel first, and the sides alike; the panel itself keeps its size.
    static QMargins fitted(QMargins margins, QSize panel, QSize room);
};

} // namespace velmor

#include "VelmorMac/Shell/MacPopoverPlacement.h"

#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

/// A screen of 1000 × 800 with a panel 30 high or wide along one edge, and a popover whose panel is
/// 340 × 282, with its shadow's margins where a compositing manager runs and without them where
/// none does: the panel is placed alike, and only the margins may leave the work area.
TEST(MacPopoverPlacement, PutsThePanelInTheWorkAreaBesideTheIconWhereverItsMarginsFall) {
    const QSize menu(340, 282);
    const struct {
        const char* panel;
        QPoint click;
        QRect room;
        QSize size;
        QPoint expected;
    } cases[] = {
        // Below the top panel, centred on the icon, the gap from the panel's edge.
        {"top", {500, 15}, {0, 30, 1000, 770}, menu, {330, 34}},
        // At the screen's right, pushed back within it; the margin passes the screen's edge.
        {"top right", {990, 15}, {0, 30, 1000, 770}, menu, {660, 34}},
        // Above a bottom panel, the shadow's margin over it.
        {"bottom", {500, 785}, {0, 0, 1000, 770}, menu, {330, 484}},
        {"left", {15, 400}, {30, 0, 970, 800}, menu, {34, 259}},
        {"left, near the top", {15, 40}, {30, 0, 970, 800}, menu, {34, 0}},
        {"right", {985, 400}, {0, 0, 970, 800}, menu, {626, 259}},
        // Where the desktop doesn't tell where its panels are, clear of the point clicked.
        {"top, untold", {500, 15}, {0, 0, 1000, 800}, menu, {330, 20}},
        {"bottom, untold", {500, 785}, {0, 0, 1000, 800}, menu, {330, 499}},
        // Small scaled screens in points, 1366 × 768 at 1.5 with a panel 32 pixels high, and the
        // tallest screen, 40 points short of the work area.
        {"1.5, top", {600, 10}, {0, 21, 911, 491}, {340, 451}, {430, 25}},
        {"1.5, bottom", {600, 501}, {0, 0, 911, 491}, {340, 451}, {430, 36}},
        // Larger than the work area: the panel keeps to the icon's side and passes the far one.
        {"shorter than the panel", {400, 298}, {0, 0, 640, 290}, {340, 300}, {230, -10}},
        {"narrower than the panel", {150, 8}, {0, 16, 300, 600}, {340, 300}, {0, 20}},
    };
    for (const auto& [panel, click, room, size, expected] : cases) {
        SCOPED_TRACE(panel);
        for (const QMargins margins : {QMargins(24, 4, 24, 38), QMargins()}) {
            const QPoint at =
                MacPopoverPlacement::position(click, size.grownBy(margins), margins, room);
            const QRect placed(at + QPoint(margins.left(), margins.top()), size);
            EXPECT_EQ(placed.topLeft(), expected) << placed.x() << "," << placed.y();
            EXPECT_FALSE(placed.contains(click));
            if (size.height() <= room.height() && size.width() <= room.width()) {
                EXPECT_TRUE(room.contains(placed));
            }
        }
    }
}

} // namespace
} // namespace velmor::testing

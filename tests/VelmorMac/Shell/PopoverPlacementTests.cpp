#include "VelmorMac/Shell/MacPopoverPlacement.h"

#include <gmock/gmock.h>

namespace velmor::testing {
namespace {

/// A screen of 1000 × 800 with a panel 30 high or wide along one edge, and a popover of 388 × 324
/// whose panel is 340 × 282 inside its shadow's margins.
TEST(MacPopoverPlacement, KeepsTheWholeWindowInTheWorkAreaBesideTheIconAndOffThePointClicked) {
    const QSize size(388, 324);
    const QMargins margins(24, 4, 24, 38);
    const struct {
        const char* panel;
        QPoint click;
        QRect room;
        QMargins margins;
        QPoint expected;
    } cases[] = {
        // Below the top panel, centred on the icon, its panel the gap from the panel's edge.
        {"top", {500, 15}, {0, 30, 1000, 770}, margins, {306, 30}},
        // At the screen's right, pushed back within it, margin and all.
        {"top right", {990, 15}, {0, 30, 1000, 770}, margins, {612, 30}},
        // Above a bottom panel, the shadow's margin kept off it.
        {"bottom", {500, 785}, {0, 0, 1000, 770}, margins, {306, 446}},
        {"left", {15, 400}, {30, 0, 970, 800}, margins, {30, 255}},
        {"right", {985, 400}, {0, 0, 970, 800}, margins, {582, 255}},
        // Where the desktop doesn't tell where its panels are, clear of the point clicked.
        {"top, untold", {500, 15}, {0, 0, 1000, 800}, margins, {306, 20}},
        {"bottom, untold", {500, 785}, {0, 0, 1000, 800}, margins, {306, 457}},
        // Without margins, as where nothing composites, the panel is the window.
        {"top, no margins", {500, 15}, {0, 30, 1000, 770}, {}, {330, 34}},
    };
    for (const auto& [panel, click, room, around, expected] : cases) {
        SCOPED_TRACE(panel);
        const QSize window = around.isNull() ? QSize(340, 282) : size;
        const QPoint at = MacPopoverPlacement::position(click, window, around, room);
        EXPECT_EQ(at, expected) << at.x() << "," << at.y();
        const QRect placed(at, window);
        EXPECT_TRUE(room.contains(placed));
        EXPECT_FALSE(placed.contains(click));
    }
}

} // namespace
} // namespace velmor::testing

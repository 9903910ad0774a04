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

/// Small scaled screens in points: 1366 × 768 at 1.5 and 1280 × 720 at 2, with a panel 32 pixels
/// high along the top or the bottom, or one along each. The tallest screen is 40 points short of
/// the work area, and never shorter than 300: with its shadow's margins, 4 above and 38 below, it
/// is taller than the work area, and the margins give way.
TEST(MacPopoverPlacement, GivesUpTheShadowWhereTheWorkAreaIsShortAndKeepsOffTheIcon) {
    const QMargins shadow(24, 4, 24, 38);
    const struct {
        const char* screen;
        QPoint click;
        QRect room;
        QSize panel;
        QMargins expected;
    } cases[] = {
        {"1.5, top", {600, 10}, {0, 21, 911, 491}, {340, 451}, {24, 4, 24, 36}},
        {"1.5, bottom", {600, 501}, {0, 0, 911, 491}, {340, 451}, {24, 4, 24, 36}},
        {"1.5, short screen", {600, 10}, {0, 21, 911, 491}, {340, 300}, shadow},
        {"2, top", {400, 8}, {0, 16, 640, 344}, {340, 304}, {24, 4, 24, 36}},
        // The smallest screen is taller than the room less the margins' 40 points.
        {"2, top and bottom", {400, 352}, {0, 16, 640, 328}, {340, 300}, {24, 4, 24, 24}},
        // Shorter than the panel: no margin is left, and the window stays off the icon below.
        {"shorter than the panel", {400, 298}, {0, 0, 640, 290}, {340, 300}, {24, 0, 24, 0}},
        {"narrower than the shadow", {150, 8}, {0, 16, 360, 600}, {340, 300}, {10, 4, 10, 38}},
    };
    for (const auto& [screen, click, room, panel, expected] : cases) {
        SCOPED_TRACE(screen);
        const QMargins fitted = MacPopoverPlacement::fitted(shadow, panel, room.size());
        EXPECT_EQ(fitted, expected) << fitted.left() << "," << fitted.top() << "," << fitted.right()
                                    << "," << fitted.bottom();
        const QSize window = panel.grownBy(fitted);
        const QRect placed(MacPopoverPlacement::position(click, window, fitted, room), window);
        EXPECT_FALSE(placed.contains(click));
        EXPECT_EQ(room.contains(placed), window.height() <= room.height());
    }
}

} // namespace
} // namespace velmor::testing

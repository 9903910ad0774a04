#include "VelmorKit/Terminal/TerminalViewportCardLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmor {
namespace {

namespace layout = TerminalViewportCardLayout;
using layout::Rect;

TEST(TerminalViewportCardLayout, FillsTheSpaceAboveTheInputPlaneWithTheSurfaceInset) {
    struct Case {
        layout::Size offered;
        double inputPlane;
        Rect card;
        Rect surface;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{390, 700}, 60, {0, 0, 390, 632}, {8, 0, 374, 624}},
        // A narrow card keeps its surface centred and takes it down to nothing.
        {{10, 700}, 60, {0, 0, 10, 632}, {5, 0, 0, 624}},
        {{0, 700}, 60, {0, 0, 0, 632}, {0, 0, 0, 624}},
        {{-20, 700}, 60, {0, 0, 0, 632}, {0, 0, 0, 624}},
        // An input plane that leaves no room, and one that leaves less than the inset.
        {{390, 700}, 800, {0, 0, 390, 0}, {8, 0, 374, 0}},
        {{390, 70}, 60, {0, 0, 390, 2}, {8, 0, 374, 0}},
        // A negative input plane counts as none; only the gap stays.
        {{390, 700}, -40, {0, 0, 390, 692}, {8, 0, 374, 684}},
        {{nan, nan}, nan, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offered.width << " x " << c.offered.height
                                          << ", input plane " << c.inputPlane);
        EXPECT_EQ(layout::cardRect(c.offered, c.inputPlane), c.card);
        EXPECT_EQ(layout::surfaceRect(c.offered, c.inputPlane), c.surface);
    }
}

} // namespace
} // namespace velmor

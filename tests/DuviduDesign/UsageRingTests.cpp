#include "DuviduDesign/UsageRingGeometry.h"
#include "support/View/RenderedView.h"

#include <QQmlEngine>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

namespace geometry = UsageRingGeometry;
namespace color = VelmorSemanticColor;

TEST(UsageRingGeometry, FillsTheUsedShareInItsBandAndABlockedLoginInRed) {
    using Arc = geometry::Arc;
    EXPECT_EQ(geometry::arc(std::nullopt, false), std::nullopt);
    EXPECT_EQ(geometry::arc(std::nullopt, true), std::nullopt) << "no headline window: track only";
    EXPECT_EQ(geometry::arc(499, false), (Arc{0.499, color::green}));
    EXPECT_EQ(geometry::arc(500, false), (Arc{0.5, color::ember}));
    EXPECT_EQ(geometry::arc(1200, false), (Arc{1, color::ember}));
    EXPECT_EQ(geometry::arc(10, true), (Arc{1, color::red}));
    EXPECT_EQ(geometry::ringOpacity(std::nullopt, 0.45), 1);
    EXPECT_EQ(geometry::ringOpacity(300, 0.45), 0.45);
}

TEST(UsageRingGeometry, TurnsTheHighlightOnceEveryTwoAndAHalfSeconds) {
    const double reference = geometry::phaseReferenceUnixSeconds;
    EXPECT_EQ(geometry::highlightPhase(reference), 0);
    EXPECT_DOUBLE_EQ(geometry::highlightPhase(reference + 1.25), 0.5);
    EXPECT_DOUBLE_EQ(geometry::highlightPhase(reference + 1e6 + 0.5),
                     geometry::highlightPhase(reference + 1e6 + 3));
    EXPECT_DOUBLE_EQ(geometry::highlightPhase(reference - 0.5), 0.8) << "before the reference";
    EXPECT_TRUE(geometry::drawsTravellingHighlight(true, false));
    EXPECT_FALSE(geometry::drawsTravellingHighlight(true, true));
    EXPECT_FALSE(geometry::drawsTravellingHighlight(false, false));
}

constexpr const char* ringRow = R"(
    import QtQuick
    import DuviduDesign
    Rectangle {
        width: row.width + 24; height: row.height + 24; color: VelmorSemanticColor.ground
        Row {
            id: row
            x: 12; y: 12; spacing: 16
            UsageRing { objectName: "none"; diameter: 34; usedOpacity: 0.45 }
            UsageRing { objectName: "green"; diameter: 34; usedPermille: 499; centerLine1: "50" }
            UsageRing { objectName: "ember"; diameter: 34; usedPermille: 500; centerLine1: "50" }
            UsageRing { objectName: "full"; diameter: 34; usedPermille: 1200; centerLine1: "0" }
            UsageRing { objectName: "blocked"; diameter: 34; usedPermille: 120; blocked: true }
            UsageRing {
                objectName: "large"; diameter: 96; strokeWidth: 8; usedPermille: 370
                centerLine1: "63%"; centerLine2: "left · resets in 3 hr"; accessibleLabel: "Work, 63% left"
            }
            UsageRing { objectName: "running"; diameter: 34; usedPermille: 700; running: true }
        }
    })";

QColor pixelAt(const QImage& image, const QQuickItem& ring, double x, double y) {
    const QPointF at = ring.mapToScene({x, y});
    return image.pixelColor(at.toPoint());
}

TEST(UsageRing, DrawsTrackArcAndCentreTextCrisply) {
    RenderedView view(ringRow);
    view.save("rings");
    const QImage image = view.render(1);
    const QColor green(147, 187, 142), ember(226, 139, 59), red(224, 90, 72);
    // The arc starts at twelve o'clock and runs clockwise.
    EXPECT_EQ(pixelAt(image, *view.find("green"), 17 + 3, 0), green);
    EXPECT_EQ(pixelAt(image, *view.find("green"), 34, 17 - 3), green) << "a quarter in";
    EXPECT_NE(pixelAt(image, *view.find("green"), 0, 17 + 3), green) << "three quarters in";
    EXPECT_EQ(pixelAt(image, *view.find("ember"), 34, 17), ember);
    EXPECT_EQ(pixelAt(image, *view.find("full"), 0, 17 - 3), ember);
    EXPECT_EQ(pixelAt(image, *view.find("blocked"), 0, 17 - 3), red);
    EXPECT_EQ(view.find("none")->opacity(), 1) << "no share: full opacity";
}

TEST(UsageRing, DrawsItsTrackInTheLinesHighContrastVariant) {
    RenderedView view(ringRow);
    QObject* palette = view.engine().singletonInstance<QObject*>(
        qmlTypeId("DuviduDesign", 1, 0, "VelmorSemanticColor"));
    // White at 20/255, then 43/255, over the ground.
    EXPECT_EQ(pixelAt(view.render(1), *view.find("none"), 17, 0), QColor(36, 39, 37));
    palette->setProperty("increasedContrast", true);
    view.save("rings-increased-contrast");
    EXPECT_EQ(pixelAt(view.render(1), *view.find("none"), 17, 0), QColor(57, 60, 58));
}

TEST(UsageRing, MovesItsHighlightOnlyWhileRunningAndMotionIsFree) {
    RenderedView view(ringRow);
    QQuickItem* running = view.find("running");
    EXPECT_TRUE(running->property("animating").toBool());
    EXPECT_FALSE(view.find("green")->property("animating").toBool());

    QObject* motion =
        view.engine().singletonInstance<QObject*>(qmlTypeId("DuviduDesign", 1, 0, "VelmorMotion"));
    motion->setProperty("reduceMotion", true);
    EXPECT_FALSE(running->property("animating").toBool());
    motion->setProperty("reduceMotion", false);
    EXPECT_TRUE(running->property("animating").toBool());
    view.window()->hide();
    EXPECT_FALSE(running->property("animating").toBool()) << "nothing ticks in a closed window";
}

TEST(UsageRingStack, NestsOneRingALoginOrShowsAnEmptyTrack) {
    RenderedView view(R"(
        import QtQuick
        import DuviduDesign
        Rectangle {
            width: 200; height: 84; color: VelmorSemanticColor.ground
            Row {
                x: 12; y: 12; spacing: 12
                UsageRingStack { y: 7 }
                UsageRingStack {
                    y: 7
                    rings: [{diameter: 46, usedPermille: 370, blocked: false, isRunning: false},
                            {diameter: 36, usedPermille: -1, blocked: false, isRunning: false},
                            {diameter: 26, usedPermille: 820, blocked: false, isRunning: false}]
                }
                UsageRingsButton {
                    objectName: "button"
                    rings: [{diameter: 46, usedPermille: 370, blocked: false, isRunning: false},
                            {diameter: 36, usedPermille: 1000, blocked: true, isRunning: false}]
                    accessibleValue: "work, 63% left; home, paused"
                }
            }
        })");
    view.save("stacks-and-button");
    QQuickItem* button = view.find("button");
    EXPECT_EQ(button->width(), 60);
    EXPECT_EQ(button->property("accessibleName").toString(), "Usage");
}

} // namespace
} // namespace velmor::testing

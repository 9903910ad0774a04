#include "VelmorKit/Views/VelmorKitViewsModule.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <vector>

namespace velmor::testing {
namespace {

/// A terminal screen: a header that can be tapped, the card under it with a few lines of output
/// as its content, and the input plane below.
constexpr const char* terminalScreen = R"(
    import QtQuick
    import DuviduDesign
    import VelmorKitViews
    Rectangle {
        id: root
        property int headerTaps: 0
        width: 390; height: 700; color: VelmorSemanticColor.ground
        Item {
            width: root.width; height: 60
            VelmorText {
                x: 16; y: 8
                text: "studio.local"
                textStyle: VelmorTextStyle.sheetTitle
            }
            // Something bright behind the band, which only a translucent band lets through.
            Rectangle { x: 300; y: 24; width: 60; height: 36; radius: 8; color: VelmorSemanticColor.accent }
            MouseArea { objectName: "header"; anchors.fill: parent; onClicked: root.headerTaps++ }
        }
        TerminalViewportCard {
            objectName: "card"
            y: 60; width: root.width; height: root.height - 60
            inputPlaneHeight: 60
            Column {
                anchors.fill: parent
                Repeater {
                    model: ["$ ls -la", "total 48", "drwxr-xr-x  12 ann  staff   384 Dec 28 10:04 .",
                            "-rw-r--r--   1 ann  staff  1280 Dec 28 10:02 README.md", "$ "]
                    VelmorText {
                        required property string modelData
                        width: parent.width
                        text: modelData
                        textStyle: VelmorTextStyle.monoMeta
                        elide: Text.ElideRight
                    }
                }
            }
        }
        Rectangle {
            objectName: "inputPlane"
            y: root.height - 60; width: root.width; height: 60
            color: VelmorSemanticColor.card2
        }
    })";

RenderedView screen() {
    static const AgentMarkImages images = loadAgentMarkImages(Bundle(VELMOR_KIT_RESOURCES));
    return RenderedView(terminalScreen, {}, {},
                        [](QQmlEngine& engine) { useKitViewsModule(engine, images); });
}

QObject* materialEnvironment(RenderedView& view) {
    return view.engine().singletonInstance<QObject*>(
        qmlTypeId("DuviduDesign", 1, 0, "VelmorMaterialEnvironment"));
}

QRectF sceneRect(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

TEST(TerminalViewportCard, FramesTheContentAboveTheInputPlane) {
    auto view = screen();
    view.save("card");
    EXPECT_EQ(sceneRect(*view.find("terminal.card")), QRectF(0, 60, 390, 572));
    EXPECT_EQ(sceneRect(*view.find("terminal.card.surface")), QRectF(8, 60, 374, 564));
    EXPECT_EQ(sceneRect(*view.find("terminal.card.headerFade")), QRectF(0, 28, 390, 32));

    const QImage image = view.render(1);
    const QColor code(12, 16, 13);
    EXPECT_EQ(image.pixelColor(200, 600), code) << "the card, below its content";
    EXPECT_EQ(image.pixelColor(200, 59), code) << "the band reaches the card's colour";
    EXPECT_EQ(image.pixelColor(200, 640), QColor(43, 51, 44)) << "the gap shows the input plane";

    // The card follows its parent.
    view.find("card")->setHeight(400);
    EXPECT_EQ(sceneRect(*view.find("terminal.card.surface")), QRectF(8, 60, 374, 324));
}

TEST(TerminalViewportCard, TheBandIsAMaterialUnlessTransparencyIsReduced) {
    auto view = screen();
    QObject* environment = materialEnvironment(view);
    // Over the bright patch, near the top of the band: the material lets it through, mostly.
    const auto behindTheBand = [&] { return view.render(1).pixelColor(330, 34).red(); };
    EXPECT_GT(behindTheBand(), 150);

    environment->setProperty("reduceTransparency", true);
    view.save("card-reduced-transparency");
    EXPECT_LT(behindTheBand(), 20) << "the solid ground hides what lies beneath";

    // The environment's override wins over the system's setting, and the card's over both.
    environment->setProperty("reduceTransparencyOverride", false);
    EXPECT_GT(behindTheBand(), 150);
    environment->setProperty("reduceTransparency", false);
    environment->setProperty("reduceTransparencyOverride", true);
    EXPECT_LT(behindTheBand(), 20);
    view.find("card")->setProperty("reduceTransparencyOverride", false);
    EXPECT_GT(behindTheBand(), 150);
}

TEST(TerminalViewportCard, TheBandTakesNoTouchesAndIsHiddenFromAssistiveTechnology) {
    auto view = screen();
    view.click(QPointF(200, 44));
    EXPECT_EQ(view.root()->property("headerTaps").toInt(), 1);

    QAccessible::setActive(true);
    const QQuickItem* band = view.find("terminal.card.headerFade");
    std::vector<QAccessibleInterface*> pending{
        QAccessible::queryAccessibleInterface(view.window())};
    int visited = 0;
    while (!pending.empty()) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        ++visited;
        EXPECT_NE(node->object(), band);
        for (int index = 0; index < node->childCount(); ++index)
            pending.push_back(node->child(index));
    }
    EXPECT_GT(visited, 5) << "the header's and the terminal's texts are there";
}

} // namespace
} // namespace velmor::testing

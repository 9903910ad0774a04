#include "KitView.h"

#include "VelmorKit/Common/HostConnectionStatus.h"
#include "VelmorKit/Views/Hosts/HostConnectionVariant.h"
#include "VelmorKit/Views/VelmorKitViewsModule.h"
#include "support/View/RenderedView.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <gtest/gtest.h>

namespace velmor::testing {
namespace {

QVariantList statuses() {
    using enum HostPresence;
    using enum HostConnectionRoute;
    const HostConnectionStatus all[] = {
        {unknown, std::nullopt}, {connecting, std::nullopt}, {connecting, lan},
        {connecting, relay},     {connected, std::nullopt},  {connected, lan},
        {connected, relay},      {unreachable, relay},
    };
    QVariantList list;
    for (const auto& status : all)
        list.append(toVariant(status));
    return list;
}

constexpr const char* indicators = R"(
    import QtQuick
    import DuviduDesign
    import VelmorKitViews
    Rectangle {
        id: root
        required property var statuses
        width: column.width + 24; height: column.height + 24; color: VelmorSemanticColor.ground
        Column {
            id: column
            x: 12; y: 12; spacing: 10
            Repeater {
                model: root.statuses
                Row {
                    id: line
                    required property var modelData
                    required property int index
                    spacing: 16
                    HostConnectionIndicator {
                        objectName: "symbol" + line.index
                        status: line.modelData
                    }
                    HostConnectionIndicator {
                        objectName: "labelled" + line.index
                        status: line.modelData
                        showsLabel: true
                    }
                    HostConnectionIndicator {
                        objectName: "silent" + line.index
                        status: line.modelData
                        showsLabel: true
                        stateSpokenElsewhere: true
                    }
                    VelmorStateDotView {
                        objectName: "dot" + line.index
                        anchors.verticalCenter: parent.verticalCenter
                        color: VelmorSemanticColor[line.modelData.color]
                    }
                }
            }
            VelmorStateDotView {
                objectName: "roomyDot"
                width: 30; height: 12
                color: VelmorSemanticColor.green
            }
        }
    })";

// The names that a screen reader meets below `node`, in order.
void spokenNames(QAccessibleInterface* node, QStringList& names) {
    for (int index = 0; index < node->childCount(); ++index) {
        QAccessibleInterface* child = node->child(index);
        ASSERT_NE(child, nullptr);
        if (!child->text(QAccessible::Name).isEmpty())
            names.append(child->text(QAccessible::Name));
        spokenNames(child, names);
    }
}

TEST(HostConnectionIndicator, ShowsEachStateAndSpeaksOnlyItsPhrase) {
    RenderedView view(indicators, {{"statuses", statuses()}}, {},
                      [](QQmlEngine& engine) { useKitViewsModule(engine, markImages()); });
    view.save("indicators");

    // Without its label the indicator is the symbol alone; the label adds the title beside it.
    EXPECT_EQ(view.find("symbol2")->width(), 13);
    EXPECT_GT(view.find("labelled2")->width(), view.find("symbol2")->width() + 4);
    EXPECT_EQ(view.find("dot2")->width(), 8);
    EXPECT_EQ(view.find("dot2")->height(), 8);
    // Given more room, the dot stays a circle 8 points across, in the middle of it.
    const QQuickItem* roomy = view.find("roomyDot");
    ASSERT_EQ(roomy->childItems().size(), 1);
    const QQuickItem* circle = roomy->childItems().front();
    EXPECT_EQ(circle->mapRectToItem(roomy, QRectF(0, 0, circle->width(), circle->height())),
              QRectF(11, 2, 8, 8));

    QAccessible::setActive(true);
    QStringList names;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view.window());
    ASSERT_NE(window, nullptr);
    spokenNames(window, names);
    // One phrase from each of the two indicators that speak: never a title, nothing from the
    // indicators whose state is spoken elsewhere, nothing from the dots.
    EXPECT_EQ(names,
              (QStringList{"disconnected", "disconnected", "connecting", "connecting",
                           "connecting via LAN", "connecting via LAN", "connecting via Relay",
                           "connecting via Relay", "connected", "connected", "connected via LAN",
                           "connected via LAN", "connected via Relay", "connected via Relay",
                           "disconnected", "disconnected"}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.find("labelled2"))->role(),
              QAccessible::StaticText);
}

} // namespace
} // namespace velmor::testing

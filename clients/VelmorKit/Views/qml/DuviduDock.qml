pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import DuviduDesign

// The bottom dock: the four destinations on one island, and the usage rings beside it. The
// selection is the caller's; a tap asks for a new one, or reports that the selected item was
// tapped again.
Item {
    id: dock

    // `duviduDockItemsVariant()`.
    required property var items
    // The raw value of the selected item.
    required property string selection
    // `UsageRingStack::toVariant(...)` and its spoken value.
    required property var usageRings
    required property string usageAccessibleValue

    signal selectRequested(string item)
    signal reselected(string item)
    signal usageTapped()

    implicitWidth: 32 + 8 + 60 + itemRow.implicitWidth + 12
    implicitHeight: 8 + Math.max(60, island.implicitHeight)

    Item {
        id: island

        x: 16
        y: 8
        width: dock.width - 32 - 8 - 60
        height: Math.max(60, implicitHeight)
        implicitHeight: itemRow.implicitHeight

        VelmorMaterial {
            anchors.fill: parent
            recipe: VelmorMaterialRecipe.glassIsland
        }

        RowLayout {
            id: itemRow

            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            spacing: 0

            Repeater {
                model: dock.items

                // An item's share of the island: its own width, and an equal part of what is left
                // over; at large text sizes the items give up width alike.
                Item {
                    id: slot

                    required property var modelData
                    readonly property bool isSelection: modelData.id === dock.selection

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: item.implicitWidth
                    Layout.minimumWidth: 44
                    implicitHeight: item.implicitHeight

                    VelmorButton {
                        id: item

                        objectName: slot.modelData.identifier
                        accessibleName: slot.modelData.title
                        Accessible.selectable: true
                        Accessible.selected: slot.isSelection
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, slot.width)
                        leftPadding: 12
                        rightPadding: 12
                        implicitHeight: Math.max(48, column.implicitHeight)
                        focusRadius: height / 2
                        implicitWidth: leftPadding + Math.max(title.implicitWidth, glyph.width) + rightPadding
                        contentItem: Item {}

                        Column {
                            id: column

                            anchors.centerIn: parent
                            spacing: 4

                            VelmorSymbol {
                                id: glyph

                                // The glyph grows with the text size up to 32 points.
                                readonly property real side: Math.min(20 * VelmorType.textScale, 32)

                                anchors.horizontalCenter: parent.horizontalCenter
                                name: slot.modelData.symbol
                                color: title.color
                                width: side
                                height: side
                            }
                            VelmorText {
                                id: title

                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Math.min(implicitWidth, item.width - item.leftPadding - item.rightPadding)
                                text: slot.modelData.title
                                textStyle: VelmorTextStyle.dockLabel
                                color: slot.isSelection ? VelmorSemanticColor.accent
                                                        : VelmorSemanticColor.muted
                                horizontalAlignment: Text.AlignHCenter
                                minimumScale: 0.75
                                elide: Text.ElideRight
                                Accessible.ignored: true
                            }
                        }
                        background: ContinuousRectangle {
                            visible: slot.isSelection
                            radius: VelmorShape.capsule
                            color: VelmorSemanticColor.accentSoft
                        }
                        onClicked: {
                            if (slot.isSelection)
                                dock.reselected(slot.modelData.id);
                            else
                                dock.selectRequested(slot.modelData.id);
                        }
                    }
                }
            }
        }
    }

    UsageRingsButton {
        x: dock.width - 16 - width
        y: 8
        width: 60
        height: 60
        rings: dock.usageRings
        accessibleValue: dock.usageAccessibleValue
        onClicked: dock.usageTapped()
    }
}

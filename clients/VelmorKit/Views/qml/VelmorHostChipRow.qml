pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign

// The scrolling row that picks one paired host. Each chip is a button with a 44-point target;
// the row reaches 16 beyond its container on both sides, so the first chip lines up with it.
Item {
    id: hostRow

    required property var chips

    signal selected(var chip)

    readonly property real chipHeight: 32 * VelmorType.textScale
    readonly property real targetPadding: Math.max((44 - chipHeight) / 2, 0)
    readonly property real rowHeight: chipHeight + 2 * targetPadding

    implicitHeight: rowHeight

    Flickable {
        id: scroller

        anchors.fill: parent
        anchors.leftMargin: -16
        anchors.rightMargin: -16
        contentWidth: row.width
        contentHeight: hostRow.rowHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row

            leftPadding: 16
            rightPadding: 16
            height: hostRow.rowHeight
            spacing: 8

            Repeater {
                model: hostRow.chips

                VelmorButton {
                    id: chip

                    required property var modelData

                    objectName: modelData.identifier
                    accessibleName: modelData.accessibleName
                    Accessible.selectable: true
                    Accessible.selected: modelData.isSelected
                    focusRadius: hostRow.chipHeight / 2
                    height: hostRow.rowHeight
                    implicitWidth: content.implicitWidth + 22
                    contentItem: Item {}

                    Item {
                        anchors.fill: parent

                        Row {
                            id: content

                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6

                            VelmorConnectionSymbol {
                                visible: chip.modelData.hasConnection
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: chip.modelData.symbol
                                tone: chip.modelData.color
                            }
                            VelmorText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.title
                                textStyle: VelmorTextStyle.chip
                                color: chip.modelData.isSelected ? VelmorSemanticColor.text
                                                                 : VelmorSemanticColor.muted
                                Accessible.ignored: true
                            }
                        }
                    }
                    background: Item {
                        ContinuousRectangle {
                            anchors.centerIn: parent
                            width: parent.width
                            height: hostRow.chipHeight
                            radius: VelmorShape.capsule
                            color: chip.modelData.isSelected ? VelmorSemanticColor.tabsPill
                                                             : VelmorSemanticColor.chip
                        }
                    }
                    onClicked: hostRow.selected(modelData)
                }
            }
        }
    }
}

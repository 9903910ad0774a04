pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign

// The round buttons at the right of a header, on one island; nothing at all without buttons.
// Each button is what `VelmorHeaderButton::toVariant()` gives.
Item {
    id: island

    required property var buttons

    signal tapped(string identifier)

    visible: buttons.length > 0
    implicitWidth: visible ? row.implicitWidth + 8 : 0
    implicitHeight: visible ? row.implicitHeight + 8 : 0

    VelmorMaterial {
        anchors.fill: parent
        recipe: VelmorMaterialRecipe.glassIsland
    }

    Row {
        id: row

        x: 4
        y: 4
        spacing: 2

        Repeater {
            model: island.buttons

            VelmorButton {
                id: button

                required property var modelData

                objectName: modelData.identifier
                enabled: modelData.isEnabled
                accessibleName: modelData.label
                Accessible.description: modelData.hint
                Accessible.selectable: true
                Accessible.selected: modelData.isSelected
                implicitWidth: 44
                implicitHeight: 44
                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        spacing: 2

                        VelmorSymbol {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: button.modelData.systemImage
                            color: VelmorSemanticColor[button.modelData.foreground]
                            width: 18 * VelmorType.textScale
                            height: width
                        }
                        VelmorText {
                            visible: button.modelData.visibleLabel !== ""
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, 44)
                            text: button.modelData.visibleLabel
                            textStyle: VelmorTextStyle.badge
                            color: VelmorSemanticColor[button.modelData.foreground]
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                    }
                }
                background: ContinuousRectangle {
                    visible: button.modelData.background !== ""
                    radius: VelmorShape.capsule
                    color: button.modelData.background !== ""
                           ? VelmorSemanticColor[button.modelData.background] : "transparent"
                }
                onClicked: island.tapped(modelData.identifier)
            }
        }
    }
}

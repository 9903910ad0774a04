import QtQuick
import QtQuick.Layouts
import DuviduDesign

// The header of a screen below the menu: a chevron, an optional accessory, and the screen's title
// above its subtitle, all one button that leads back. The whole row is the hit area and is at
// least 44 points high. `spacing` parts the chevron, the accessory and the titles.
VelmorButton {
    id: button

    required property string accessibilityTitle
    required property Component titleRow
    required property Component subtitleRow
    property Component accessory

    signal back

    pressedScale: 1
    accessibleName: qsTr("Back, %1").arg(accessibilityTitle)
    focusRadius: 8
    implicitHeight: Math.max(44, implicitContentHeight)

    contentItem: RowLayout {
        spacing: button.spacing
        Accessible.ignored: true

        Item {
            implicitWidth: 16
            implicitHeight: 16
            VelmorSymbol {
                anchors.centerIn: parent
                width: 12
                height: 12
                name: "chevron.left"
                color: VelmorSemanticColor.text2
            }
        }
        Loader {
            sourceComponent: button.accessory
            active: button.accessory !== null
            visible: active
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Loader {
                sourceComponent: button.titleRow
                Layout.fillWidth: true
            }
            Loader {
                sourceComponent: button.subtitleRow
                Layout.fillWidth: true
            }
        }
    }
    background: Item {}

    onClicked: button.back()
}

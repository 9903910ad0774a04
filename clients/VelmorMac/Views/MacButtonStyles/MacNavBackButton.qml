import QtQuick
import DuviduDesign

// The header of a screen below the menu: a chevron, an optional accessory, and the screen's title
// above its subtitle, all one button that leads back. The whole row is the hit area and is at
// least 44 points high. `spacing` parts the chevron, the accessory and the titles; without a
// subtitle row the title stands alone.
VelmorButton {
    id: button

    required property string accessibilityTitle
    // The screen's items, laid out by the button.
    required property Item titleRow
    property Item subtitleRow: null
    property Item accessory: null

    signal back

    pressedScale: 1
    accessibleName: qsTr("Back, %1").arg(accessibilityTitle)
    focusRadius: 8
    implicitHeight: Math.max(44, implicitContentHeight)

    contentItem: MacNavBackContent {
        spacing: button.spacing
        accessory: button.accessory
        titleRow: button.titleRow
        subtitleRow: button.subtitleRow
    }
    background: Item {}

    onClicked: button.back()
}

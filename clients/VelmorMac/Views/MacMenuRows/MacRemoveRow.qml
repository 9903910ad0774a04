import QtQuick
import QtQuick.Layouts
import DuviduDesign

// The entry that opens the confirmation to remove the application.
VelmorButton {
    id: button

    required property color labelTone

    objectName: "mac.menu.openRemove"
    text: qsTr("Remove Velmor from this Mac…")
    accessibleName: qsTr("Remove Velmor from this Mac")
    pressedScale: 1
    focusRadius: 8
    leftPadding: 10
    rightPadding: 10
    topPadding: 8
    bottomPadding: 8
    Layout.fillWidth: true

    contentItem: VelmorText {
        text: button.text
        textStyle: VelmorTextStyle.macRowLabel
        color: button.labelTone
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    background: Item {}
}

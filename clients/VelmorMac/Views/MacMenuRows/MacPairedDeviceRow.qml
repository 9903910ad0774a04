import QtQuick
import QtQuick.Layouts
import DuviduDesign

// One paired phone: its name, its connection and fingerprint, and the button that revokes it.
RowLayout {
    id: device

    required property var row

    signal revoke

    spacing: 10
    Layout.fillWidth: true
    Layout.leftMargin: 10
    Layout.rightMargin: 10
    Layout.topMargin: 9
    Layout.bottomMargin: 9

    VelmorSymbol {
        implicitWidth: 18
        implicitHeight: 18
        name: "iphone"
        color: VelmorSemanticColor.text2
    }
    ColumnLayout {
        spacing: 1
        Layout.fillWidth: true
        VelmorText {
            text: device.row.name
            textStyle: VelmorTextStyle.macRowTitle
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        VelmorText {
            text: device.row.detail
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor.muted
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
    VelmorButton {
        objectName: device.row.revokeIdentifier
        accessibleName: device.row.revokeLabel
        pressedScale: 1
        focusRadius: 4
        implicitWidth: 14
        implicitHeight: 14
        contentItem: VelmorSymbol {
            name: "link"
            color: device.row.connected ? VelmorSemanticColor.green : VelmorSemanticColor.muted
        }
        background: Item {}
        onClicked: device.revoke()
    }
}

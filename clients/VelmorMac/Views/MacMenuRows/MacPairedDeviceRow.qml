import QtQuick
import QtQuick.Layouts
import DuviduDesign

// One paired phone: its name, its connection and fingerprint, and the button that revokes it.
RowLayout {
    id: device

    required property var row

    // While the row tells of its phone as just paired: what the revoke button says besides its
    // name. The button then takes the focus, with its ring, so that a screen reader tells it and a
    // keyboard user sees it.
    property string newPhoneDescription

    signal revoke
    signal revokeLostFocus

    function takeFocusIfNew() {
        if (newPhoneDescription.length > 0)
            revokeButton.forceActiveFocus(Qt.TabFocusReason);
    }

    onNewPhoneDescriptionChanged: takeFocusIfNew()
    Component.onCompleted: takeFocusIfNew()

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
        id: revokeButton

        objectName: device.row.revokeIdentifier
        accessibleName: device.row.revokeLabel
        Accessible.description: device.newPhoneDescription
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
        onActiveFocusChanged: {
            if (!activeFocus)
                device.revokeLostFocus();
        }
    }
}

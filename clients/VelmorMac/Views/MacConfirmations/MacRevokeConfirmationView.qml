import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// Asks before one paired phone loses its access to this Mac, and shows why the last revoke of it
// failed. Both buttons wait while the revoke runs.
Item {
    id: revoke

    required property MacRevokeConfirmationPresenter presenter

    implicitWidth: 340
    implicitHeight: Math.min(title.implicitHeight + 12 + middle.implicitHeight + 12
                             + actions.implicitHeight + 32, presenter.maximumHeight)
    Accessible.role: Accessible.Grouping

    // The title and the buttons stay put; a long failure scrolls between them.
    VelmorText {
        id: title

        x: 16
        y: 16
        width: 308
        text: qsTr("Revoke this device?")
        textStyle: VelmorTextStyle.sheetTitle
        wrapMode: Text.Wrap
    }

    MacScrollArea {
        id: scroll

        objectName: "mac.revoke.scroll"
        accessibleName: title.text
        y: title.y + title.height + 12
        width: revoke.width
        height: Math.max(0, actions.y - 12 - y)
        contentHeight: middle.implicitHeight

        ColumnLayout {
            id: middle

            x: 16
            width: 308
            spacing: 12

            VelmorText {
                objectName: "line"
                text: revoke.presenter.line
                textStyle: VelmorTextStyle.body
                color: VelmorSemanticColor.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            // As wide as its message, up to the screen's width.
            ContinuousRectangle {
                objectName: "mac.revoke.failureMessage"
                visible: revoke.presenter.hasFailure
                implicitWidth: Math.min(message.implicitWidth, 308 - 28) + 28
                implicitHeight: message.implicitHeight + 28
                radius: 14
                color: VelmorSemanticColor.redSoft
                Accessible.role: Accessible.StaticText
                Accessible.name: revoke.presenter.failureMessage
                Accessible.ignored: !visible

                VelmorText {
                    id: message

                    x: 14
                    y: 14
                    width: parent.width - 28
                    text: revoke.presenter.failureMessage
                    textStyle: VelmorTextStyle.metaSmall
                    color: VelmorSemanticColor.red
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
            }
        }
    }

    RowLayout {
        id: actions

        x: 16
        y: revoke.height - 16 - height
        width: 308
        spacing: 8

        MacPillButtonStyle {
            objectName: "mac.revoke.cancel"
            text: qsTr("Cancel")
            enabled: !revoke.presenter.isRevoking
            fill: VelmorSemanticColor.chip
            foreground: VelmorSemanticColor.text
            onClicked: revoke.presenter.cancel()
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        MacPillButtonStyle {
            objectName: "mac.revoke.confirm"
            text: revoke.presenter.confirmTitle
            enabled: !revoke.presenter.isRevoking
            fill: VelmorSemanticColor.redSoft
            foreground: VelmorSemanticColor.red
            onClicked: revoke.presenter.confirm()
        }
    }
}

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
    implicitHeight: column.implicitHeight + 32
    Accessible.role: Accessible.Grouping

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: 308
        spacing: 12

        VelmorText {
            text: qsTr("Revoke this device?")
            textStyle: VelmorTextStyle.sheetTitle
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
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
        RowLayout {
            spacing: 8
            Layout.fillWidth: true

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
}

import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// A message from the application in a small window of its own, for desktops without a tray to
// show it. OK dismisses it.
Rectangle {
    id: notice

    required property string title
    required property string message

    signal dismissed()

    color: VelmorSemanticColor.ground
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 2 * column.y

    ColumnLayout {
        id: column

        x: 20
        y: 20
        width: notice.width - 2 * x
        spacing: 12

        VelmorText {
            objectName: "mac.notice.title"
            text: notice.title
            textStyle: VelmorTextStyle.sheetTitle
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        VelmorText {
            objectName: "mac.notice.message"
            text: notice.message
            textStyle: VelmorTextStyle.body
            color: VelmorSemanticColor.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        MacFullWidthPrimaryButton {
            title: qsTr("OK")
            identifier: "mac.notice.ok"
            focus: true
            onClicked: notice.dismissed()
        }
    }
}

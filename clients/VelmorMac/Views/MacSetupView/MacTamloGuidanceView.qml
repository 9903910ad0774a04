import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// How to install the multiplexer: its command, to copy, and a button that has the service run it,
// then what the last attempt gave.
ColumnLayout {
    id: guidance

    required property string command
    // Empty until an install has been asked for.
    required property string outcomeMessage
    required property bool hasOutcome

    signal installTamlo
    signal copyCommand

    spacing: 8

    MacCodeBlock {
        text: guidance.command
        copyable: true
        onCopy: guidance.copyCommand()
    }
    MacFullWidthPrimaryButton {
        title: qsTr("Install Tamlo")
        identifier: "mac.setup.installTamlo"
        onClicked: guidance.installTamlo()
    }
    VelmorText {
        text: qsTr("runs the official command · journaled")
        textStyle: VelmorTextStyle.macFootnote
        color: VelmorSemanticColor.muted2
        Layout.fillWidth: true
    }
    VelmorText {
        objectName: "mac.setup.tamloOutcome"
        visible: guidance.hasOutcome
        text: guidance.outcomeMessage
        textStyle: VelmorTextStyle.macFootnote
        color: VelmorSemanticColor.text
        wrapMode: Text.Wrap
        maximumLineCount: 1000000
        Layout.fillWidth: true
        Accessible.name: qsTr("Install Tamlo result: %1").arg(guidance.outcomeMessage)
    }
}

import QtQuick
import DuviduDesign

// This Mac's host name in a line of mono text, between an optional prefix and suffix. Only the
// host name gives way when the line runs short: at its tail after a prefix, else in its middle.
Item {
    id: line

    property string prefix
    required property string hostName
    property string suffix

    implicitWidth: lead.implicitWidth + host.implicitWidth + tail.implicitWidth
    implicitHeight: host.implicitHeight

    Row {
        anchors.verticalCenter: parent.verticalCenter

        VelmorText {
            id: lead

            visible: line.prefix.length > 0
            text: line.prefix
            textStyle: VelmorTextStyle.macHostLine
            color: VelmorSemanticColor.muted
        }
        VelmorText {
            id: host

            objectName: "hostName"
            width: Math.max(0, Math.min(implicitWidth, line.width - lead.implicitWidth - tail.implicitWidth))
            text: line.hostName
            textStyle: VelmorTextStyle.macHostLine
            color: VelmorSemanticColor.muted
            elide: line.prefix.length > 0 ? Text.ElideRight : Text.ElideMiddle
        }
        VelmorText {
            id: tail

            visible: line.suffix.length > 0
            text: " · " + line.suffix
            textStyle: VelmorTextStyle.macHostLine
            color: VelmorSemanticColor.muted
        }
    }
}

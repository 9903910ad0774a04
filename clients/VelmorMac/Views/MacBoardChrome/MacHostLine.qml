import QtQuick
import DuviduDesign

// This Mac's host name in a line of mono text, between an optional prefix and suffix. Only the
// host name gives way when the line runs short: at its tail after a prefix, else in its middle.
// The suffix follows the host name as it is shown, so that a shortened name leaves no gap.
// A screen reader reads the line once, as one text, with the host name whole.
Item {
    id: line

    property string prefix
    required property string hostName
    property string suffix

    implicitWidth: lead.implicitWidth + host.implicitWidth + tail.implicitWidth
    implicitHeight: host.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: (lead.visible ? lead.text : "") + host.text + (tail.visible ? tail.text : "")
    Accessible.ignored: !visible

    VelmorText {
        id: lead

        anchors.verticalCenter: parent.verticalCenter
        visible: line.prefix.length > 0
        text: line.prefix
        textStyle: VelmorTextStyle.macHostLine
        color: VelmorSemanticColor.muted
        Accessible.ignored: true
    }
    VelmorText {
        id: host

        objectName: "hostName"
        x: lead.visible ? lead.implicitWidth : 0
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, line.width - x - (tail.visible ? tail.implicitWidth : 0)))
        text: line.hostName
        textStyle: VelmorTextStyle.macHostLine
        color: VelmorSemanticColor.muted
        elide: line.prefix.length > 0 ? Text.ElideRight : Text.ElideMiddle
        Accessible.ignored: true
    }
    VelmorText {
        id: tail

        objectName: "suffix"
        x: host.x + Math.min(host.width, host.contentWidth)
        anchors.verticalCenter: parent.verticalCenter
        visible: line.suffix.length > 0
        text: " · " + line.suffix
        textStyle: VelmorTextStyle.macHostLine
        color: VelmorSemanticColor.muted
        Accessible.ignored: true
    }
}

import QtQuick
import DuviduDesign

// A login's plan word in a capsule beside its label. The plan comes from the service and may be of
// any length, so the pill stops at `maximumWidth` and elides its text: the label keeps its room.
ContinuousRectangle {
    id: pill

    required property string text
    // The room on each side of the text.
    required property real padding
    property color tone: VelmorSemanticColor.text

    readonly property real maximumWidth: 120

    visible: text.length > 0
    width: Math.min(label.implicitWidth + 2 * padding, maximumWidth)
    implicitHeight: label.implicitHeight
    radius: VelmorShape.capsule

    VelmorText {
        id: label

        anchors.centerIn: parent
        width: Math.min(implicitWidth, pill.width - 2 * pill.padding)
        text: pill.text
        textStyle: VelmorTextStyle.macChipLabel
        color: pill.tone
        elide: Text.ElideRight
    }
}

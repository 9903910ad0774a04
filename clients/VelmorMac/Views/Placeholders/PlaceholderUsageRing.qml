import QtQuick
import DuviduDesign

// PLACEHOLDER until the design system's usage ring is on the main line: the same inputs, drawn
// as a bare track with the centre number and no arc. Replace every use with UsageRing.
Item {
    id: ring

    property real diameter: 34
    property real strokeWidth: 4
    property int usedPermille: -1
    property bool blocked: false
    property string centerLine1

    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.ignored: true

    ContinuousRectangle {
        anchors.fill: parent
        radius: VelmorShape.capsule
        borderColor: ring.blocked ? VelmorSemanticColor.red : VelmorSemanticColor.line
        borderWidth: ring.strokeWidth
    }
    VelmorText {
        anchors.centerIn: parent
        visible: ring.centerLine1.length > 0
        text: ring.centerLine1
        textStyle: VelmorTextStyle.macChipLabel
    }
}

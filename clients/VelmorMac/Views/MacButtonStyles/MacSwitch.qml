import QtQuick
import DuviduDesign

// A switch that shows `checked` as its screen gives it and reports a move as `toggledTo`; it
// does not flip itself, so it shows the model's value and nothing else. Reached by Tab, moved by
// Space or the pointer, and read as a check box.
VelmorToggle {
    id: control

    property color tint: VelmorSemanticColor.green
    property string accessibleName

    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    implicitWidth: 38
    implicitHeight: 22

    Accessible.name: accessibleName

    indicator: ContinuousRectangle {
        implicitWidth: 38
        implicitHeight: 22
        radius: VelmorShape.capsule
        color: control.checked ? control.tint : VelmorSemanticColor.lineStrong

        ContinuousRectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 18
            height: 18
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.text
        }
    }
    contentItem: Item {}

    ContinuousRectangle {
        anchors.fill: control
        anchors.margins: -3
        visible: control.visualFocus
        radius: height / 2
        borderColor: VelmorSemanticColor.accentEdge
        borderWidth: 2
        Accessible.ignored: true
    }
}

import QtQuick
import DuviduDesign

// The round mark beside a checklist row: a green disc with a check when done, a faint ring while
// pending. It says nothing itself; the row speaks the mark's state in its own label.
Item {
    id: mark

    required property bool done
    // 24 at the default text size.
    readonly property real size: 24 * VelmorType.textScale

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    ContinuousRectangle {
        anchors.centerIn: parent
        width: mark.size
        height: mark.size
        radius: VelmorShape.capsule
        color: mark.done ? VelmorSemanticColor.green : "transparent"
        borderColor: VelmorSemanticColor.lineStrong
        borderWidth: mark.done ? 0 : 1
    }
    VelmorSymbol {
        visible: mark.done
        anchors.centerIn: parent
        name: "checkmark"
        color: VelmorSemanticColor.text
        width: 12 * VelmorType.textScale
        height: width
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign

// A small indeterminate progress indicator: a ring of dots that fades round. It turns only while
// it is shown and motion isn't held; the hook row shows a still symbol otherwise.
Item {
    id: spinner

    property color color: VelmorSemanticColor.accent
    property bool running: true
    property real phase

    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.Indicator
    Accessible.ignored: true

    Repeater {
        model: 8

        ContinuousRectangle {
            required property int index

            readonly property real angle: index / 8 * 2 * Math.PI

            x: spinner.width / 2 + Math.sin(angle) * 6 - width / 2
            y: spinner.height / 2 - Math.cos(angle) * 6 - height / 2
            width: 3
            height: 3
            radius: VelmorShape.capsule
            color: spinner.color
            // The lead dot is brightest, and those behind it fade.
            opacity: 0.2 + 0.8 * (((index / 8 - spinner.phase) % 1 + 1) % 1)
        }
    }

    NumberAnimation on phase {
        running: spinner.running && spinner.visible
        from: 0
        to: 1
        duration: 900
        loops: Animation.Infinite
    }
}

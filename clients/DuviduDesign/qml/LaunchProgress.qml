import QtQuick
import DuviduDesign

// The progress of a launch: a shimmer that sweeps along a capsule, or, with reduced motion, the
// capsule with a steady band. The shimmer stands still while its window is not in front.
Item {
    id: progress

    // The shimmer unless reduced motion asks for the static progress.
    readonly property bool shimmers: VelmorMotion.launchProgressShimmers(VelmorMotion.reduceMotion)
    readonly property bool moving: shimmers && !hold.held
    // How far the shimmer has swept, from 0 to 1.
    property real phase

    implicitWidth: 160
    implicitHeight: 6
    clip: true

    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Loading"

    VelmorMotionHold {
        id: hold
    }

    ContinuousRectangle {
        id: track

        anchors.fill: progress
        radius: VelmorShape.capsule
        color: VelmorSemanticColor.tint
    }

    ContinuousRectangle {
        id: band

        width: progress.width * 0.35
        height: progress.height
        radius: VelmorShape.capsule
        color: VelmorSemanticColor.accentSoft
        x: progress.moving ? progress.phase * (progress.width + width) - width
                           : (progress.width - width) / 2
    }

    NumberAnimation on phase {
        running: progress.moving
        from: 0
        to: 1
        duration: 1400
        loops: Animation.Infinite
        easing.type: Easing.InOutQuad
    }
}

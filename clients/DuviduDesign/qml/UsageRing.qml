import QtQuick
import DuviduDesign

// How much of one login's headline window is used: a track, the used share as an arc from twelve
// o'clock clockwise, and a highlight travelling round while an agent burns the login. The stroke
// lies on the frame's circle, so half of it reaches beyond the frame.
Item {
    id: ring

    property real diameter: 34
    property real strokeWidth: 4
    // Below 0 when there is no reading or no headline window.
    property int usedPermille: -1
    property bool blocked: false
    // Of the whole ring, while it shows a share.
    property real usedOpacity: 1
    property bool running: false
    property string centerLine1
    property string centerLine2
    // Without a label the ring is hidden from assistive technologies.
    property string accessibleLabel
    readonly property alias animating: painter.animating

    implicitWidth: diameter
    implicitHeight: diameter
    opacity: usedPermille >= 0 ? usedOpacity : 1

    Accessible.role: Accessible.Graphic
    Accessible.name: accessibleLabel
    Accessible.ignored: accessibleLabel.length === 0

    VelmorMotionHold {
        id: hold
    }

    UsageRingPainter {
        id: painter

        anchors.centerIn: ring
        width: ring.diameter + ring.strokeWidth
        height: width
        strokeWidth: ring.strokeWidth
        usedPermille: ring.usedPermille
        blocked: ring.blocked
        running: ring.running
        motionHeld: hold.held
        increasedContrast: VelmorSemanticColor.increasedContrast
    }

    Column {
        anchors.centerIn: ring
        width: ring.diameter - 2 * ring.strokeWidth
        visible: ring.centerLine1.length > 0
        Accessible.ignored: true

        VelmorText {
            width: parent.width
            text: ring.centerLine1
            font: ring.diameter >= 80
                  ? VelmorType.platformFont("title2", Font.Bold, VelmorType.textScale)
                  : VelmorType.font(VelmorTextStyle.body, Font.DemiBold, VelmorType.textScale)
            horizontalAlignment: Text.AlignHCenter
            minimumScale: 0.6
        }
        VelmorText {
            width: parent.width
            visible: ring.centerLine2.length > 0
            text: ring.centerLine2
            textStyle: VelmorTextStyle.metaSmall
            color: VelmorSemanticColor.muted
            horizontalAlignment: Text.AlignHCenter
            minimumScale: 0.6
        }
    }
}

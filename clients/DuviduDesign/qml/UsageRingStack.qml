import QtQuick
import DuviduDesign

// Up to three concentric rings, one a login, the first login outermost. `rings` holds what the
// presenter computed for each: diameter, usedPermille (below 0 for none), blocked and isRunning.
// Without logins it shows an empty track.
Item {
    id: stack

    property var rings: []

    implicitWidth: 46
    implicitHeight: 46

    UsageRing {
        anchors.centerIn: stack
        visible: stack.rings.length === 0
        diameter: 46
        strokeWidth: 4
    }

    Repeater {
        model: stack.rings

        UsageRing {
            required property var modelData

            anchors.centerIn: parent
            diameter: modelData.diameter
            strokeWidth: 4
            usedPermille: modelData.usedPermille
            blocked: modelData.blocked
            running: modelData.isRunning
            usedOpacity: modelData.isRunning ? 1 : 0.45
        }
    }
}

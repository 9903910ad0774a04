import QtQuick
import DuviduDesign

// Plays a cue each time the view around it appears. Place it inside that view; without an event
// it plays nothing.
Item {
    id: cue

    property int event: HapticEvent.none

    width: 0
    height: 0
    Accessible.ignored: true

    onVisibleChanged: {
        if (visible)
            VelmorHaptics.play(cue.event);
    }
    Component.onCompleted: {
        if (visible)
            VelmorHaptics.play(cue.event);
    }
}

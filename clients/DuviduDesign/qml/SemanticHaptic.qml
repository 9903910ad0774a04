import QtQml
import DuviduDesign

// Plays a cue when a watched value changes: `event` takes the value before and after, and
// returns the event to play, or HapticEvent.none.
//
//     SemanticHaptic { trigger: pill.state; event: (before, after) => after === "failed" ? HapticEvent.pillFailed : HapticEvent.none }
QtObject {
    id: haptic

    property var trigger
    property var event: (before, after) => HapticEvent.none

    property var previous
    property bool watching: false

    onTriggerChanged: {
        if (watching && previous !== trigger) {
            const played = haptic.event(previous, trigger);
            if (played !== HapticEvent.none)
                VelmorHaptics.play(played);
        }
        previous = trigger;
    }
    Component.onCompleted: {
        previous = trigger;
        watching = true;
    }
}

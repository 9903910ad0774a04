import QtQuick
import DuviduDesign

// Says whether continuous motion (a spinner, a travelling highlight) must stand still: while
// reduced motion is asked for, in low-power mode, or while the window is not in front. The
// content reads `held` and draws a still state instead:
//
//     VelmorMotionHold { id: hold; Spinner { running: !hold.held } }
Item {
    id: hold

    // The window's phase: closed or hidden is background, shown but not in front is inactive.
    property int scenePhase: !Window.window || !Window.window.visible ? ScenePhase.background
                                                                      : Window.active ? ScenePhase.active
                                                                                      : ScenePhase.inactive
    readonly property bool held: VelmorMotion.holds(VelmorMotion.reduceMotion, scenePhase,
                                                    VelmorMotion.lowPowerMode)

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}

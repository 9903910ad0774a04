import QtQuick
import QtQuick.Templates as T
import DuviduDesign

// The base of every control that is pressed: reachable by Tab, pressed by Space, Return or
// Enter, shows its focus, and speaks its role and name. `objectName` is its identifier for
// assistive technologies and tests. A disabled button refuses the press of assistive
// technologies as it refuses the pointer's.
T.AbstractButton {
    id: control

    // The spoken name; the visible text unless a screen says more.
    property string accessibleName: text
    // How a press answers. A style without scale passes 1.
    property real pressedScale: VelmorShape.pressedScale
    property real pressedOpacity: VelmorShape.pressedOpacity
    property int pressMilliseconds: VelmorShape.pressMilliseconds
    property int pressEasing: Easing.OutCubic
    // The corner radius of the focus ring, which follows the control's outline.
    property real focusRadius: height / 2

    readonly property bool reduceMotion: VelmorMotion.reduceMotion

    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true
    hoverEnabled: true
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight,
                             implicitContentHeight + topPadding + bottomPadding)

    scale: down && !reduceMotion ? pressedScale : 1
    opacity: down ? pressedOpacity : 1

    Behavior on scale {
        enabled: !control.reduceMotion
        NumberAnimation { duration: control.pressMilliseconds; easing.type: control.pressEasing }
    }
    Behavior on opacity {
        enabled: !control.reduceMotion
        NumberAnimation { duration: control.pressMilliseconds; easing.type: control.pressEasing }
    }

    Keys.onReturnPressed: event => control.activateFromKey(event)
    Keys.onEnterPressed: event => control.activateFromKey(event)

    function activateFromKey(event) {
        event.accepted = true;
        if (enabled)
            clicked();
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    // A button that isn't shown can't be pressed, and would be read as one without a name.
    Accessible.ignored: !visible
    Accessible.onPressAction: {
        if (enabled)
            clicked();
    }

    contentItem: VelmorText {
        text: control.text
        horizontalAlignment: Text.AlignHCenter
        Accessible.ignored: true
    }

    ContinuousRectangle {
        z: 1
        anchors.fill: control
        anchors.margins: -3
        visible: control.visualFocus
        radius: control.focusRadius + 3
        borderColor: VelmorSemanticColor.accentEdge
        borderWidth: 2
        Accessible.ignored: true
    }
}

import QtQuick
import VelmorMac.Shell

// The popover's content: the panel, and on it the screen of the current route. The presenter
// decides which screen that is; the panel takes its height from the screen.
Item {
    id: root

    required property MacRootViewModel presenter
    // Room for the panel's shadow, which a plain window doesn't have.
    required property real margin
    required property real bottomMargin

    readonly property real minimumWidth: 340
    readonly property real minimumHeight: 60

    // A Loader keeps the size of the screen it has unloaded.
    readonly property Item shownScreen: screen.item as Item
    readonly property real screenWidth: shownScreen ? shownScreen.implicitWidth : 0
    readonly property real screenHeight: shownScreen ? shownScreen.implicitHeight : 0

    implicitWidth: Math.max(minimumWidth, screenWidth) + 2 * margin
    implicitHeight: Math.max(minimumHeight, screenHeight) + margin + bottomMargin
    // Escape reaches here from whichever control has the focus, once, for every screen.
    focus: true
    Keys.onEscapePressed: presenter.escape()

    MacPopoverPanel {
        anchors.fill: parent
        radius: root.presenter.containerRadius
        margin: root.margin
        bottomMargin: root.bottomMargin
    }

    Loader {
        id: screen

        function show() {
            setSource(root.presenter.screenView, { "presenter": root.presenter.screenPresenter });
        }

        x: root.margin
        y: root.margin + Math.max(0, (root.minimumHeight - root.screenHeight) / 2)
        width: root.width - 2 * root.margin
        focus: true
        Component.onCompleted: show()

        Connections {
            target: root.presenter
            function onScreenChanged() { screen.show(); }
        }
    }
}

import QtQuick
import VelmorMac.Shell

// The popover's content: the panel, and on it the screen of the current route. The presenter
// decides which screen that is; the panel takes its height from the screen.
Item {
    id: root

    required property MacRootViewModel presenter
    // Room for the panel's shadow, which a plain window and a screen without a compositing manager
    // don't have: `margin` at either side.
    required property real margin
    required property real topMargin
    required property real bottomMargin

    readonly property real minimumWidth: 340
    readonly property real minimumHeight: 60

    // A Loader keeps the size of the screen it has unloaded.
    readonly property Item shownScreen: screen.item as Item
    readonly property real screenWidth: shownScreen ? shownScreen.implicitWidth : 0
    readonly property real screenHeight: shownScreen ? shownScreen.implicitHeight : 0

    // The control of the menu that led to another screen takes the focus again when the menu
    // comes back, as on every desktop, with its ring when the way back was by keyboard.
    property string shownName
    property string leadingControl
    property bool backByKey

    implicitWidth: Math.max(minimumWidth, screenWidth) + 2 * margin
    implicitHeight: Math.max(minimumHeight, screenHeight) + topMargin + bottomMargin
    // Escape reaches here from whichever control has the focus, once, for every screen.
    focus: true
    Keys.onEscapePressed: {
        backByKey = true;
        presenter.escape();
    }

    function itemNamed(item: Item, name: string): Item {
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = itemNamed(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    function leaveScreen() {
        const focused = Window.activeFocusItem;
        if (shownName === "menu") {
            leadingControl = focused ? focused.objectName : "";
            backByKey = false;
        } else if (focused && focused.visualFocus) {
            // Back or Cancel pressed with the keyboard.
            backByKey = true;
        }
    }

    function enterScreen() {
        if (shownName !== "menu" || leadingControl.length === 0 || !shownScreen)
            return;
        // A menu that gives the focus to something of its own, a phone just paired, keeps it.
        const focused = Window.activeFocusItem;
        const menuChoseFocus = focused !== null && focused !== root && focused !== screen
                               && focused !== shownScreen;
        const control = itemNamed(shownScreen, leadingControl);
        if (control && !menuChoseFocus)
            control.forceActiveFocus(backByKey ? Qt.TabFocusReason : Qt.OtherFocusReason);
        leadingControl = "";
        backByKey = false;
    }

    MacPopoverPanel {
        anchors.fill: parent
        radius: root.presenter.containerRadius
        margin: root.margin
        topMargin: root.topMargin
        bottomMargin: root.bottomMargin
    }

    Loader {
        id: screen

        function show() {
            root.leaveScreen();
            setSource(root.presenter.screenView, { "presenter": root.presenter.screenPresenter });
            root.shownName = root.presenter.screen;
            root.enterScreen();
        }

        x: root.margin
        y: root.topMargin + Math.max(0, (root.minimumHeight - root.screenHeight) / 2)
        width: root.width - 2 * root.margin
        focus: true
        Component.onCompleted: show()

        Connections {
            target: root.presenter
            function onScreenChanged() { screen.show(); }
        }
    }
}

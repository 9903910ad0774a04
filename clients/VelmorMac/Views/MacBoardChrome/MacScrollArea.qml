import QtQuick
import QtQuick.Templates as T
import DuviduDesign

// The part of a screen that scrolls once the screen has reached its tallest, with a thin bar while
// there is more to see. A control inside it that takes the keyboard focus is scrolled into sight.
// The caller sets the content's height, and its children are the content.
Flickable {
    id: scroll

    // What the area holds, as a screen reader names its bar: the screen's title.
    required property string accessibleName

    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    T.ScrollBar.vertical: T.ScrollBar {
        id: bar

        objectName: "scrollBar"
        policy: T.ScrollBar.AsNeeded
        width: 8
        padding: 2
        // Only a bar that has something to scroll is an element: one that shows its thumb.
        Accessible.name: scroll.accessibleName
        Accessible.ignored: !bar.visible || !(bar.size > 0 && bar.size < 1)
        contentItem: ContinuousRectangle {
            implicitWidth: 4
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.lineStrong
            opacity: bar.size < 1 ? 1 : 0
        }
    }

    function reveal(item: Item) {
        let inside = false;
        for (let step = item; step && !inside; step = step.parent)
            inside = step === scroll.contentItem;
        if (!inside)
            return;
        const top = scroll.contentItem.mapFromItem(item, 0, 0).y;
        const bottom = top + item.height;
        if (top < contentY)
            contentY = Math.max(0, top - 8);
        else if (bottom > contentY + height)
            contentY = Math.min(contentHeight - height, bottom - height + 8);
    }

    Connections {
        target: scroll.Window.window
        function onActiveFocusItemChanged() { scroll.reveal(scroll.Window.activeFocusItem); }
    }
}

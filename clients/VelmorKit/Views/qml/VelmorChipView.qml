import QtQuick
import DuviduDesign

// One chip, as `VelmorChip::toVariant()` gives it. With `tappable` it is a button whose touch
// target reaches 44 points while its capsule keeps its own height in the layout.
Item {
    id: view

    required property var chip
    property bool tappable: false

    signal tapped()

    // The capsule's least height, which follows the text size.
    readonly property real badgeHeight: 20 * VelmorType.textScale
    readonly property real targetPadding: tappable ? Math.max((44 - badgeHeight) / 2, 0) : 0
    readonly property bool hasLeading: chip.leadingSymbol !== "" || chip.leadingMark !== undefined

    objectName: chip.identifier
    implicitWidth: tappable ? Math.max(capsule.implicitWidth, 44) : capsule.implicitWidth
    implicitHeight: capsule.implicitHeight

    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: chip.title
    Accessible.selectable: tappable
    Accessible.selected: tappable && chip.isSelected
    Accessible.onPressAction: {
        if (view.tappable)
            view.tapped();
    }

    ContinuousRectangle {
        id: capsule

        readonly property real leftInset: view.hasLeading ? 6 : 10
        readonly property real rightInset: view.hasLeading ? 8 : 10
        readonly property real leadingWidth: symbol.visible ? symbol.width + 4
                                             : mark.visible ? mark.width + 4 : 0

        anchors.centerIn: parent
        width: Math.min(implicitWidth, view.width)
        implicitWidth: leftInset + leadingWidth + title.implicitWidth + rightInset
        implicitHeight: Math.max(view.badgeHeight, title.implicitHeight)
        radius: VelmorShape.capsule
        color: VelmorSemanticColor[view.chip.background]
        scale: button.down && !VelmorMotion.reduceMotion ? VelmorShape.pressedScale : 1
        opacity: button.down ? VelmorShape.pressedOpacity : 1

        VelmorSymbol {
            id: symbol

            visible: view.chip.leadingSymbol !== ""
            x: capsule.leftInset
            anchors.verticalCenter: parent.verticalCenter
            name: view.chip.leadingSymbol
            color: VelmorSemanticColor[view.chip.foreground]
            width: 11 * VelmorType.textScale
            height: width
            Accessible.ignored: true
        }
        EngineMarkIcon {
            id: mark

            visible: view.chip.leadingMark !== undefined
            x: capsule.leftInset
            anchors.verticalCenter: parent.verticalCenter
            look: view.chip.leadingMark ?? ({ source: "", color: "transparent", increasedContrastColor: "transparent", accessibleName: "" })
            size: 12
            Accessible.ignored: true
        }
        VelmorText {
            id: title

            x: capsule.leftInset + capsule.leadingWidth
            anchors.verticalCenter: parent.verticalCenter
            width: capsule.width - x - capsule.rightInset
            text: view.chip.title
            textStyle: view.chip.typography
            color: VelmorSemanticColor[view.chip.foreground]
            elide: Text.ElideMiddle
            Accessible.ignored: true
        }
    }

    // The touch target: the capsule grown by `targetPadding` above and below.
    VelmorButton {
        id: button

        visible: view.tappable
        enabled: view.tappable
        anchors.fill: parent
        anchors.topMargin: -view.targetPadding
        anchors.bottomMargin: -view.targetPadding
        accessibleName: view.chip.title
        pressedScale: 1
        pressedOpacity: 1
        focusRadius: capsule.height / 2
        Accessible.ignored: true
        contentItem: Item {}
        background: Item {}
        onClicked: view.tapped()
    }
}

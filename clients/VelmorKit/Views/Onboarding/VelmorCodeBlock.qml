pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign
import VelmorKitViews

// One command in a monospaced block that the user taps to copy. A green check and the spoken
// value "Copied" confirm the copy until its presenter clears them.
VelmorButton {
    id: block

    required property VelmorCodeBlockPresenter presenter

    readonly property bool copied: presenter.copied
    readonly property real iconSize: 13 * VelmorType.textScale

    objectName: presenter.identifier
    text: presenter.command
    accessibleName: presenter.accessibleLabel
    Accessible.description: presenter.accessibleValue
    leftPadding: 12
    rightPadding: 12
    topPadding: 11
    bottomPadding: 11
    focusRadius: 14
    implicitWidth: 320
    implicitHeight: Math.max(40, topPadding + bottomPadding + content.height)
    contentItem: Item {}

    Item {
        id: content

        x: block.leftPadding
        y: block.topPadding
        width: block.availableWidth
        height: Math.max(command.implicitHeight, block.iconSize)

        VelmorText {
            id: command

            objectName: block.presenter.identifier + ".command"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, content.width - 12 - block.iconSize)
            text: block.presenter.command
            textStyle: VelmorTextStyle.monoMeta
            color: VelmorSemanticColor.text
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            Accessible.ignored: true
        }
        // The two symbols cross over, at once with reduced motion.
        Repeater {
            model: [{ symbol: "doc.on.doc", shown: !block.copied }, { symbol: "checkmark", shown: block.copied }]

            VelmorSymbol {
                required property var modelData

                objectName: block.presenter.identifier + "." + modelData.symbol
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: block.iconSize
                height: width
                name: modelData.symbol
                color: block.copied ? VelmorSemanticColor.green : VelmorSemanticColor.muted
                opacity: modelData.shown ? 1 : 0

                Behavior on opacity {
                    enabled: !VelmorMotion.reduceMotion
                    NumberAnimation { duration: 150 }
                }
            }
        }
    }
    background: VelmorMaterial {
        recipe: VelmorMaterialRecipe.code
    }

    onClicked: presenter.copy()
    onVisibleChanged: {
        if (!visible)
            presenter.disappeared();
    }
    Component.onDestruction: presenter.disappeared()
}

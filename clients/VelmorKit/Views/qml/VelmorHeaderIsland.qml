import QtQuick
import DuviduDesign

// The floating header of a screen: an optional back or close button, the title block on its
// island and, on the right, what the screen puts in it (as a rule a `VelmorHeaderButtonIsland`).
// A pane's screen adds its engine mark and connection symbol beside the title.
Item {
    id: header

    required property string title
    property string titleIdentifier
    // Empty for none.
    property string subtitle
    property string subtitleIdentifier
    // `VelmorPaneHeaderIdentity::toVariant()` on a pane's screen, else undefined.
    property var paneIdentity
    // `toVariant(VelmorHeaderLeading)`: empty for no leading button.
    property var leading: ({})
    // The title opens the jump palette on a long press.
    property bool canJump: false
    default property alias trailing: trailingSlot.data

    // The leading button was tapped; the screen goes back or closes.
    signal leadingTapped()
    signal jumpRequested()

    readonly property bool hasLeading: leading.identifier !== undefined
    readonly property bool hasIdentity: paneIdentity !== undefined

    implicitWidth: 32 + titleIsland.implicitWidth + 8 + trailingSlot.implicitWidth
    implicitHeight: 16 + Math.max(titleIsland.implicitHeight, trailingSlot.implicitHeight)

    Item {
        id: titleIsland

        x: 16
        y: 8
        width: header.width - 32 - (trailingSlot.implicitWidth > 0 ? trailingSlot.implicitWidth + 8 : 0)
        height: implicitHeight
        implicitWidth: titleRow.implicitWidth + 8
        implicitHeight: Math.max(44, titleRow.implicitHeight) + 8

        VelmorMaterial {
            anchors.fill: parent
            recipe: VelmorMaterialRecipe.glassIsland
        }

        Row {
            id: titleRow

            x: 4
            anchors.verticalCenter: parent.verticalCenter
            width: titleIsland.width - 8
            spacing: 2

            VelmorButton {
                id: leadingButton

                visible: header.hasLeading
                objectName: header.leading.identifier ?? ""
                accessibleName: header.leading.label ?? ""
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 44
                implicitHeight: 44
                contentItem: Item {
                    VelmorSymbol {
                        anchors.centerIn: parent
                        name: header.leading.systemImage ?? ""
                        color: VelmorSemanticColor.text
                        width: 18 * VelmorType.textScale
                        height: width
                    }
                }
                background: Item {}
                onClicked: header.leadingTapped()
            }

            Column {
                id: titleBlock

                readonly property real leftInset: header.hasLeading ? 2 : 12
                readonly property real rightInset: header.hasLeading ? 16 : 8

                anchors.verticalCenter: parent.verticalCenter
                x: 0
                leftPadding: leftInset
                rightPadding: rightInset
                width: titleRow.width - (header.hasLeading ? leadingButton.width + titleRow.spacing : 0)
                spacing: 2

                Row {
                    id: titleLine

                    width: titleBlock.width - titleBlock.leftInset - titleBlock.rightInset
                    spacing: 6

                    EngineMarkIcon {
                        visible: header.hasIdentity
                        objectName: "pane.header.engine"
                        anchors.verticalCenter: parent.verticalCenter
                        look: header.paneIdentity?.mark ?? ({ source: "", color: "transparent", increasedContrastColor: "transparent", accessibleName: "" })
                        size: 20
                    }
                    VelmorText {
                        id: titleText

                        objectName: header.titleIdentifier
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, titleLine.width
                                        - (header.hasIdentity ? 20 * VelmorType.textScale + connection.width + 12 : 0))
                        text: header.title
                        textStyle: VelmorTextStyle.nav
                        color: VelmorSemanticColor.text
                        elide: Text.ElideRight
                        Accessible.description: header.paneIdentity?.spokenState ?? ""
                    }
                    VelmorConnectionSymbol {
                        id: connection

                        visible: header.hasIdentity
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: header.paneIdentity?.symbol ?? ""
                        tone: header.paneIdentity?.color ?? "ember"
                    }
                }
                VelmorText {
                    visible: header.subtitle !== ""
                    objectName: header.subtitleIdentifier
                    width: titleLine.width
                    text: header.subtitle
                    textStyle: VelmorTextStyle.monoSmall
                    color: VelmorSemanticColor.muted
                    elide: Text.ElideMiddle
                }

                TapHandler {
                    enabled: header.canJump
                    longPressThreshold: 0.5
                    dragThreshold: 10
                    onLongPressed: header.jumpRequested()
                }
            }
        }
    }

    Item {
        id: trailingSlot

        x: header.width - 16 - width
        y: 8
        width: implicitWidth
        height: titleIsland.height
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}

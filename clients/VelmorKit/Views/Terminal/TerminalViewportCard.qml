import QtQuick
import DuviduDesign
import VelmorKitViews

// The frame of a terminal pane: a plain card in the terminal's colour that fills the space above
// the input plane, with the caller's terminal content inside it, and a band above the card that
// fades the screen's header into it. The card takes the size its parent gives it.
Item {
    id: card

    // The strip at the bottom where the user types, drawn by the caller.
    required property real inputPlaneHeight
    // Undefined, or a Boolean in place of the environment's reduce-transparency override.
    property var reduceTransparencyOverride: VelmorMaterialEnvironment.reduceTransparencyOverride
    // The terminal surface, as a rule one item that fills its parent.
    default property alias content: surface.data

    TerminalViewportCardPresenter {
        id: presenter

        offeredWidth: card.width
        offeredHeight: card.height
        inputPlaneHeight: card.inputPlaneHeight
        systemReduceTransparency: VelmorMaterialEnvironment.reduceTransparency
        reduceTransparencyOverride: card.reduceTransparencyOverride
    }

    Rectangle {
        id: plate

        objectName: "terminal.card"
        width: presenter.cardWidth
        height: presenter.cardHeight
        color: VelmorSemanticColor.code
        Accessible.ignored: true

        // The header fade: drawn just above the card's top edge, seen by no assistive technology
        // and touched by no finger.
        Item {
            objectName: "terminal.card.headerFade"
            y: -presenter.headerFadeHeight
            width: plate.width
            height: presenter.headerFadeHeight
            enabled: false
            Accessible.ignored: true

            Rectangle {
                anchors.fill: parent
                visible: presenter.reducesTransparency
                color: VelmorSemanticColor.ground
            }

            // The material is strongest at 40% of the band and clear at both of its edges.
            Rectangle {
                id: material

                readonly property color tint: VelmorSemanticColor.glass

                anchors.fill: parent
                visible: !presenter.reducesTransparency
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop {
                        position: 0.4
                        color: Qt.rgba(material.tint.r, material.tint.g, material.tint.b,
                                       presenter.materialOpacity)
                    }
                    GradientStop { position: 1; color: "transparent" }
                }
            }

            // Clear at the top, the card's own colour at its edge.
            Rectangle {
                id: fade

                readonly property color code: VelmorSemanticColor.code

                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(fade.code.r, fade.code.g, fade.code.b, 0) }
                    GradientStop { position: 0.25; color: Qt.rgba(fade.code.r, fade.code.g, fade.code.b, 0.16) }
                    GradientStop { position: 0.5; color: Qt.rgba(fade.code.r, fade.code.g, fade.code.b, 0.5) }
                    GradientStop { position: 0.75; color: Qt.rgba(fade.code.r, fade.code.g, fade.code.b, 0.84) }
                    GradientStop { position: 1; color: fade.code }
                }
            }
        }
    }

    Item {
        id: surface

        objectName: "terminal.card.surface"
        x: presenter.surfaceX
        y: presenter.surfaceY
        width: presenter.surfaceWidth
        height: presenter.surfaceHeight
    }
}

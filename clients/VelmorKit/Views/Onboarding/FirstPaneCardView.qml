pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign

// The first-run card of one host: paired, the multiplexer, the next step, each with its step
// mark, and at most one action below them.
Item {
    id: card

    // `OnboardingChrome::toVariant(card.rows())`.
    required property var rows
    // Empty for no action.
    required property string actionTitle

    signal actionTapped()

    objectName: "firstPane.card"
    implicitWidth: 358
    implicitHeight: column.implicitHeight + 16
    Accessible.role: Accessible.Grouping

    VelmorMaterial {
        anchors.fill: parent
        recipe: VelmorMaterialRecipe.glassCard
    }

    Column {
        id: column

        y: 8
        width: card.width

        Repeater {
            model: card.rows

            Item {
                id: row

                required property var modelData

                objectName: "firstPane." + modelData.id
                width: column.width
                height: Math.max(56, texts.implicitHeight + 20)
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.label

                VelmorStepMark {
                    id: mark

                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    done: row.modelData.done
                }
                Column {
                    id: texts

                    x: mark.x + mark.width + 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, symbol.x - 12 - x)
                    spacing: 2

                    VelmorText {
                        width: texts.width
                        text: row.modelData.title
                        font: VelmorType.font(VelmorTextStyle.body, Font.Medium, VelmorType.textScale)
                        color: VelmorSemanticColor.text
                        wrapMode: Text.Wrap
                        Accessible.ignored: true
                    }
                    VelmorText {
                        visible: text !== ""
                        width: texts.width
                        text: row.modelData.caption
                        textStyle: VelmorTextStyle.monoCaption
                        color: VelmorSemanticColor.muted
                        wrapMode: Text.Wrap
                        Accessible.ignored: true
                    }
                }
                VelmorSymbol {
                    id: symbol

                    x: row.width - 16 - width
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.systemImage
                    color: VelmorSemanticColor.muted
                    width: 18 * VelmorType.textScale
                    height: width
                    Accessible.ignored: true
                }
            }
        }
        Item {
            visible: card.actionTitle !== ""
            width: column.width
            height: visible ? action.height + 16 : 0

            VelmorPrimaryCapsule {
                id: action

                x: 16
                y: 8
                width: parent.width - 32
                title: card.actionTitle
                identifier: "firstPane.action"
                onClicked: card.actionTapped()
            }
        }
    }
}

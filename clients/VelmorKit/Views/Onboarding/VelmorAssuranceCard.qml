pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign

// A card of short promises, one row each: a symbol tile, a title over its caption, a green check.
Item {
    id: card

    // `OnboardingChrome::toVariant(assurances)`.
    required property var rows
    // The card's identifier, and the start of each row's.
    required property string identifierPrefix

    // 28 at the default text size.
    readonly property real tile: 28 * VelmorType.textScale

    objectName: identifierPrefix
    implicitWidth: 358
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.Grouping

    VelmorMaterial {
        anchors.fill: parent
        recipe: VelmorMaterialRecipe.glassCard
    }

    Column {
        id: column

        width: card.width

        Repeater {
            model: card.rows

            Column {
                id: entry

                required property var modelData
                required property int index

                width: column.width

                Rectangle {
                    visible: entry.index > 0
                    objectName: card.identifierPrefix + ".divider." + entry.index
                    width: entry.width
                    height: 1
                    color: VelmorSemanticColor.line
                }
                Item {
                    id: row

                    objectName: card.identifierPrefix + "." + entry.modelData.id
                    width: entry.width
                    height: Math.max(55, texts.implicitHeight + 20)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: entry.modelData.label

                    ContinuousRectangle {
                        id: tileShape

                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: card.tile
                        height: card.tile
                        radius: 7
                        color: VelmorSemanticColor.card2

                        VelmorSymbol {
                            anchors.centerIn: parent
                            name: entry.modelData.systemImage
                            color: VelmorSemanticColor.text2
                            width: 16 * VelmorType.textScale
                            height: width
                        }
                    }
                    Column {
                        id: texts

                        x: tileShape.x + tileShape.width + 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, check.x - 12 - x)
                        spacing: 2

                        VelmorText {
                            width: texts.width
                            text: entry.modelData.title
                            font: VelmorType.font(VelmorTextStyle.body, Font.Medium, VelmorType.textScale)
                            color: VelmorSemanticColor.text
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                        VelmorText {
                            width: texts.width
                            text: entry.modelData.caption
                            textStyle: VelmorTextStyle.metaSmall
                            color: VelmorSemanticColor.muted
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                    VelmorSymbol {
                        id: check

                        x: row.width - 14 - width
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark"
                        color: VelmorSemanticColor.green
                        width: 13 * VelmorType.textScale
                        height: width
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}

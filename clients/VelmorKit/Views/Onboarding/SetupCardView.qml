pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign

// The set-up card: one row for each thing not yet set up, each with its button when it has one.
// The caller shows the card only while it has rows.
Item {
    id: card

    // `OnboardingChrome::toVariant(model.rows())`.
    required property var rows

    signal actionTapped(string rowId)

    objectName: "setup.card"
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
                    width: entry.width
                    height: 1
                    color: VelmorSemanticColor.line
                }
                Item {
                    id: row

                    readonly property bool hasAction: entry.modelData.actionTitle !== ""

                    width: entry.width
                    height: Math.max(60, texts.implicitHeight + 24)

                    Column {
                        id: texts

                        objectName: "setup." + entry.modelData.id
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, (row.hasAction ? button.x - 12 : row.width - 16) - x)
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: entry.modelData.spokenState

                        VelmorText {
                            width: texts.width
                            text: entry.modelData.title
                            font: VelmorType.font(VelmorTextStyle.body, Font.Medium, VelmorType.textScale)
                            color: VelmorSemanticColor.text
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                        VelmorText {
                            visible: text !== ""
                            width: texts.width
                            text: entry.modelData.factLine
                            textStyle: VelmorTextStyle.monoCaption
                            color: VelmorSemanticColor.muted
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            Accessible.ignored: true
                        }
                    }
                    VelmorSecondaryCapsule {
                        id: button

                        visible: row.hasAction
                        x: row.width - 16 - width
                        anchors.verticalCenter: parent.verticalCenter
                        title: entry.modelData.actionTitle
                        accessibleName: entry.modelData.actionLabel
                        identifier: "setup." + entry.modelData.id + ".action"
                        minimumHeight: 36
                        leftPadding: 14
                        rightPadding: 14
                        onClicked: card.actionTapped(entry.modelData.id)
                    }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// Asks before the application removes all it installed on this Mac: what the removal does, where
// the last one stopped, and, while a hook install runs, why it must wait. After a removal that had
// to leave the hooks, it says what stayed and offers only to quit.
Item {
    id: remove

    required property MacRemoveConfirmationPresenter presenter

    implicitWidth: 340
    implicitHeight: Math.min(title.implicitHeight + 12 + middle.implicitHeight + 12
                             + actions.implicitHeight + 32, presenter.maximumHeight)
    Accessible.role: Accessible.Grouping

    // The title and the buttons stay put; what lies between scrolls once the screen is at its
    // tallest.
    VelmorText {
        id: title

        x: 16
        y: 16
        width: 308
        text: qsTr("Remove Velmor from this Mac")
        textStyle: VelmorTextStyle.sheetTitle
        wrapMode: Text.Wrap
    }

    MacScrollArea {
        id: scroll

        objectName: "mac.remove.scroll"
        accessibleName: title.text
        y: title.y + title.height + 12
        width: remove.width
        height: Math.max(0, actions.y - 12 - y)
        contentHeight: middle.implicitHeight

        ColumnLayout {
            id: middle

            x: 16
            width: 308
            spacing: 12

            VelmorText {
                objectName: "body"
                visible: !remove.presenter.isRemoved
                text: remove.presenter.bodyCopy
                textStyle: VelmorTextStyle.body
                color: VelmorSemanticColor.muted
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            // What the removal does.
            Item {
                visible: !remove.presenter.isRemoved
                implicitHeight: effects.implicitHeight + 28
                Layout.fillWidth: true

                VelmorMaterial {
                    anchors.fill: parent
                    recipe: VelmorMaterialRecipe.glassCard
                }
                ColumnLayout {
                    id: effects

                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8

                    Repeater {
                        model: remove.presenter.effects

                        RowLayout {
                            id: effect

                            required property string modelData

                            spacing: 8
                            Layout.fillWidth: true

                            // The bullet only marks the line: a screen reader reads the line alone.
                            VelmorText {
                                text: qsTr("•")
                                textStyle: VelmorTextStyle.metaSmall
                                Layout.alignment: Qt.AlignTop
                                Accessible.ignored: true
                            }
                            VelmorText {
                                text: effect.modelData
                                textStyle: VelmorTextStyle.metaSmall
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }

            // Where the last removal stopped.
            Item {
                objectName: "mac.remove.failure"
                visible: remove.presenter.hasFailure
                implicitHeight: failure.implicitHeight + 28
                Layout.fillWidth: true
                Accessible.role: Accessible.Grouping
                Accessible.ignored: !visible

                ContinuousRectangle {
                    anchors.fill: parent
                    radius: 14
                    color: VelmorSemanticColor.redSoft
                }
                ColumnLayout {
                    id: failure

                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8

                    VelmorText {
                        text: qsTr("Couldn't remove Velmor")
                        textStyle: VelmorTextStyle.body
                        font: VelmorType.font(VelmorTextStyle.body, Font.DemiBold, VelmorType.textScale)
                        color: VelmorSemanticColor.red
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    VelmorText {
                        objectName: "mac.remove.failureMessage"
                        text: remove.presenter.failureMessage
                        textStyle: VelmorTextStyle.metaSmall
                        color: VelmorSemanticColor.red
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    VelmorText {
                        objectName: "mac.remove.remainingSteps"
                        visible: remove.presenter.remainingSteps.length > 0
                        text: remove.presenter.remainingSteps
                        textStyle: VelmorTextStyle.metaSmall
                        color: VelmorSemanticColor.muted
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    // Only the service can take the hooks out, so without it the rest may go alone.
                    VelmorText {
                        objectName: "mac.remove.withoutHooksNote"
                        visible: remove.presenter.withoutHooksNote.length > 0
                        text: remove.presenter.withoutHooksNote
                        textStyle: VelmorTextStyle.metaSmall
                        color: VelmorSemanticColor.text2
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    MacPillButtonStyle {
                        objectName: "mac.remove.withoutHooks"
                        visible: remove.presenter.withoutHooksNote.length > 0
                        text: qsTr("Remove without the hooks")
                        enabled: !remove.presenter.isBlockedByHookInstall
                        fill: VelmorSemanticColor.redSoft
                        foreground: VelmorSemanticColor.red
                        onClicked: remove.presenter.confirmLeavingHooks()
                    }
                }
            }

            // What a removal without the hooks left.
            Item {
                objectName: "mac.remove.leftBehind"
                visible: remove.presenter.isRemoved
                implicitHeight: leftBehind.implicitHeight + 28
                Layout.fillWidth: true
                Accessible.role: Accessible.Grouping
                Accessible.ignored: !visible

                VelmorMaterial {
                    anchors.fill: parent
                    recipe: VelmorMaterialRecipe.glassCard
                }
                ColumnLayout {
                    id: leftBehind

                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 8

                    VelmorText {
                        text: qsTr("Velmor is removed from this Mac")
                        textStyle: VelmorTextStyle.body
                        font: VelmorType.font(VelmorTextStyle.body, Font.DemiBold, VelmorType.textScale)
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    VelmorText {
                        objectName: "mac.remove.leftBehindNote"
                        text: remove.presenter.leftBehindNote
                        textStyle: VelmorTextStyle.metaSmall
                        color: VelmorSemanticColor.muted
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: actions

        x: 16
        y: remove.height - 16 - height
        width: 308
        spacing: 12

        // Beside the button that it explains.
        VelmorText {
            objectName: "mac.remove.blockedByHookInstall"
            visible: remove.presenter.isBlockedByHookInstall
            text: qsTr("Wait for the hook install in progress to finish before removing Velmor.")
            textStyle: VelmorTextStyle.metaSmall
            color: VelmorSemanticColor.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            visible: !remove.presenter.isRemoved
            spacing: 8
            Layout.fillWidth: true

            MacPillButtonStyle {
                objectName: "mac.remove.cancel"
                text: qsTr("Cancel")
                fill: VelmorSemanticColor.chip
                foreground: VelmorSemanticColor.text
                onClicked: remove.presenter.cancel()
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            MacPillButtonStyle {
                objectName: "mac.remove.confirm"
                text: qsTr("Remove Velmor")
                enabled: !remove.presenter.isBlockedByHookInstall
                fill: VelmorSemanticColor.redSoft
                foreground: VelmorSemanticColor.red
                onClicked: remove.presenter.confirm()
            }
        }
        MacPillButtonStyle {
            objectName: "mac.remove.quit"
            visible: remove.presenter.isRemoved
            text: qsTr("Quit Velmor")
            fill: VelmorSemanticColor.accent
            foreground: VelmorSemanticColor.onAccent
            Layout.alignment: Qt.AlignRight
            onClicked: remove.presenter.quit()
        }
    }
}

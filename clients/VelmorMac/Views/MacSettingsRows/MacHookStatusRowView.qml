pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// One hook profile: its label and state, the pill that installs or updates its hooks, a mark for
// its state, and the last install's failure. The row speaks as one element that keeps the pill
// and the failure reachable.
Item {
    id: hook

    required property var row

    signal send

    objectName: row.identifier
    implicitHeight: column.implicitHeight + 16
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping
    Accessible.name: row.accessibleLabel

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 2

        RowLayout {
            spacing: 10
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Layout.minimumWidth: 0

                VelmorText {
                    text: hook.row.label
                    textStyle: VelmorTextStyle.macRowTitle
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                    Layout.fillWidth: true
                }
                VelmorText {
                    objectName: "status"
                    text: hook.row.status
                    textStyle: VelmorTextStyle.macDetail
                    color: VelmorSemanticColor.muted
                    elide: Text.ElideRight
                    Accessible.ignored: true
                    Layout.fillWidth: true
                }
            }
            Item {
                implicitWidth: 8
            }
            MacHookActionPill {
                visible: hook.row.pillTitle.length > 0
                objectName: visible ? hook.row.pillIdentifier : ""
                accessibleName: hook.row.pillLabel
                title: hook.row.pillTitle
                isDisabled: hook.row.pillDisabled
                onClicked: hook.send()
            }
            // The state's mark; a new mark fades in.
            Item {
                objectName: "slot"
                implicitWidth: 16
                implicitHeight: 16
                Accessible.ignored: true

                VelmorMotionHold {
                    id: hold
                }
                MacHookSpinner {
                    anchors.fill: parent
                    visible: hook.row.slot === "sending" && !hold.held
                    running: visible
                }
                Repeater {
                    model: [
                        { slot: "sending", symbol: "circle.dotted", tone: "accent", shown: hold.held },
                        { slot: "healthy", symbol: "checkmark", tone: "green", shown: true },
                        { slot: "warning", symbol: "exclamationmark.triangle", tone: "ember", shown: true }
                    ]

                    VelmorSymbol {
                        required property var modelData

                        anchors.fill: parent
                        name: modelData.symbol
                        color: VelmorSemanticColor[modelData.tone]
                        opacity: hook.row.slot === modelData.slot && modelData.shown ? 1 : 0
                        visible: opacity > 0

                        Behavior on opacity {
                            enabled: !VelmorMotion.reduceMotion
                            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }
        }
        VelmorText {
            objectName: hook.row.errorIdentifier
            visible: hook.row.hasError
            text: hook.row.error
            textStyle: VelmorTextStyle.macFootnote
            color: VelmorSemanticColor.text
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}

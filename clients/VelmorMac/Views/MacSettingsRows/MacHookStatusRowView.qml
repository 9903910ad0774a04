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

    component StatusText: VelmorText {
        width: parent.width
        textStyle: VelmorTextStyle.macDetail
        color: VelmorSemanticColor.muted
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    // One of the marks of the row's state, shown while `shown` holds.
    component Mark: Item {
        required property bool shown

        anchors.fill: parent
        opacity: shown ? 1 : 0
        visible: opacity > 0

        Behavior on opacity {
            enabled: !VelmorMotion.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }
    }

    // The state and the line last shown, by which a change tells whether it cross-fades.
    property string shownSlot
    property string shownStatus

    function follow() {
        if (shownStatus.length > 0 && row.slot !== shownSlot && row.status !== shownStatus
                && !VelmorMotion.reduceMotion) {
            leaving.text = shownStatus;
            crossFade.restart();
        }
        shownSlot = row.slot;
        shownStatus = row.status;
    }

    onRowChanged: follow()
    Component.onCompleted: follow()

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
                // The state line. A new line that comes with a new mark fades in as the old one
                // fades out; any other change, and every change while Reduce Motion is on, shows
                // at once.
                Item {
                    implicitWidth: status.implicitWidth
                    implicitHeight: status.implicitHeight
                    Layout.fillWidth: true

                    StatusText {
                        id: leaving

                        objectName: "leavingStatus"
                        opacity: 0
                        visible: opacity > 0
                    }
                    StatusText {
                        id: status

                        objectName: "status"
                        text: hook.row.status
                    }
                    ParallelAnimation {
                        id: crossFade

                        NumberAnimation {
                            target: leaving
                            property: "opacity"
                            from: 1
                            to: 0
                            duration: 200
                            easing.type: Easing.InOutQuad
                        }
                        NumberAnimation {
                            target: status
                            property: "opacity"
                            from: 0
                            to: 1
                            duration: 200
                            easing.type: Easing.InOutQuad
                        }
                    }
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
            // The state's mark. A new state fades the old mark out as it fades the new one in;
            // while Reduce Motion is on, the mark changes at once. Whether motion is held only
            // swaps the spinner for its still symbol.
            Item {
                objectName: "slot"
                implicitWidth: 16
                implicitHeight: 16
                Accessible.ignored: true

                VelmorMotionHold {
                    id: hold
                }
                Mark {
                    shown: hook.row.slot === "sending"

                    MacHookSpinner {
                        anchors.fill: parent
                        visible: !hold.held
                        running: visible
                    }
                    VelmorSymbol {
                        anchors.fill: parent
                        visible: hold.held
                        name: "circle.dotted"
                        color: VelmorSemanticColor.accent
                    }
                }
                Mark {
                    shown: hook.row.slot === "healthy"

                    VelmorSymbol {
                        anchors.fill: parent
                        name: "checkmark"
                        color: VelmorSemanticColor.green
                    }
                }
                Mark {
                    shown: hook.row.slot === "warning"

                    VelmorSymbol {
                        anchors.fill: parent
                        name: "exclamationmark.triangle"
                        color: VelmorSemanticColor.ember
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

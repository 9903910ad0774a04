import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// One login on the settings screen: its mark, label and sign-in summary open its account detail,
// and the switch shows it in the menu bar or hides it there. The switch shows `row.shown` and
// nothing else: a move is reported, and the screen's next values show its effect.
Item {
    id: harness

    required property var row

    signal open
    signal toggled(bool shown)

    implicitHeight: line.implicitHeight + 16
    Layout.fillWidth: true

    RowLayout {
        id: line

        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        VelmorButton {
            id: openButton

            objectName: harness.row.identifier
            accessibleName: harness.row.accessibleLabel
            pressedScale: 1
            focusRadius: 6
            Layout.fillWidth: true
            Layout.minimumWidth: 0

            contentItem: RowLayout {
                spacing: 10
                Accessible.ignored: true

                EngineMarkIcon {
                    look: harness.row.mark
                    size: 16
                    Accessible.ignored: true
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0

                    VelmorText {
                        objectName: "label"
                        text: harness.row.label
                        textStyle: VelmorTextStyle.macRowTitle
                        wrapMode: Text.Wrap
                        Accessible.ignored: true
                        Layout.fillWidth: true
                    }
                    MacSignInSubline {
                        row: harness.row
                        Layout.fillWidth: true
                    }
                }
            }
            background: Item {}
            onClicked: harness.open()
        }
        MacSwitch {
            objectName: harness.row.switchIdentifier
            accessibleName: harness.row.switchLabel
            checked: harness.row.shown
            tint: VelmorSemanticColor.green
            onToggledTo: value => harness.toggled(value)
        }
    }
}

import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// One login with its usage ring; the whole row opens the login's account detail. `row` holds the
// texts and tones that the presenter gives for the login.
VelmorButton {
    id: button

    required property var row

    objectName: row.identifier
    accessibleName: row.accessibleLabel
    pressedScale: 1
    focusRadius: 8
    leftPadding: 10
    rightPadding: 10
    topPadding: 8
    bottomPadding: 8
    Layout.fillWidth: true

    contentItem: RowLayout {
        spacing: 10
        Accessible.ignored: true

        UsageRing {
            diameter: 34
            strokeWidth: 4
            usedPermille: button.row.ringUsedPermille
            blocked: button.row.ringBlocked
            centerLine1: button.row.ringCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            MacUsageTitleLine {
                engineLook: button.row.engineLook
                label: button.row.label
                planPill: button.row.planPill
                Layout.fillWidth: true
            }
            VelmorText {
                objectName: "detail"
                text: button.row.detail
                textStyle: VelmorTextStyle.macDetail
                color: VelmorSemanticColor[button.row.detailTone]
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        VelmorSymbol {
            implicitWidth: 14
            implicitHeight: 14
            name: "chevron.right"
            color: VelmorSemanticColor.muted2
        }
    }
    background: Item {}
}

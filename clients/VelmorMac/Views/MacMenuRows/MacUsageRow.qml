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

        // PLACEHOLDER: the design system's UsageRing takes its place once it is on the main line.
        PlaceholderUsageRing {
            diameter: 34
            strokeWidth: 4
            usedPermille: button.row.ringUsedPermille
            blocked: button.row.ringBlocked
            centerLine1: button.row.ringCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            Item {
                id: titleLine

                implicitHeight: title.implicitHeight
                Layout.fillWidth: true

                Row {
                    spacing: 6
                    anchors.verticalCenter: parent.verticalCenter

                    // PLACEHOLDER: the design system's EngineMarkIcon takes its place.
                    PlaceholderEngineMark {
                        anchors.verticalCenter: parent.verticalCenter
                        engine: button.row.engine
                        size: 13
                    }
                    VelmorText {
                        id: title

                        anchors.verticalCenter: parent.verticalCenter
                        // The plan pill keeps its size; the label gives way.
                        width: Math.max(0, Math.min(implicitWidth, titleLine.width - 13 - 6
                                                    - (plan.visible ? plan.width + 6 : 0)))
                        text: button.row.label
                        textStyle: VelmorTextStyle.macRowTitle
                        elide: Text.ElideRight
                    }
                    ContinuousRectangle {
                        id: plan

                        anchors.verticalCenter: parent.verticalCenter
                        visible: button.row.planPill.length > 0
                        width: planText.implicitWidth + 16
                        height: 16
                        radius: VelmorShape.capsule
                        color: VelmorSemanticColor.tint
                        VelmorText {
                            id: planText

                            anchors.centerIn: parent
                            text: button.row.planPill
                            textStyle: VelmorTextStyle.macChipLabel
                        }
                    }
                }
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

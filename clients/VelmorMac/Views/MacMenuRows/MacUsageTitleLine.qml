import QtQuick
import DuviduDesign

// A login's engine mark, label and plan pill. The label gives way to a pill of common length; a
// longer plan is elided inside its pill.
Item {
    id: line

    required property var engineLook
    required property string label
    required property string planPill

    implicitWidth: content.implicitWidth
    implicitHeight: title.implicitHeight

    Row {
        id: content

        spacing: 6
        anchors.verticalCenter: parent.verticalCenter

        EngineMarkIcon {
            id: mark

            anchors.verticalCenter: parent.verticalCenter
            look: line.engineLook
            size: 13
        }
        VelmorText {
            id: title

            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, line.width - mark.width - 6
                                        - (plan.visible ? plan.width + 6 : 0)))
            text: line.label
            textStyle: VelmorTextStyle.macRowTitle
            elide: Text.ElideRight
        }
        MacPlanPill {
            id: plan

            anchors.verticalCenter: parent.verticalCenter
            text: line.planPill
            padding: 8
            height: 16
            color: VelmorSemanticColor.tint
        }
    }
}

import QtQuick
import DuviduDesign

// The login's label and plan pill in the header. The pill keeps its size; the label gives way.
Item {
    id: line

    required property string label
    required property string planPill

    implicitWidth: title.implicitWidth + (plan.visible ? 4 + plan.width : 0)
    implicitHeight: title.implicitHeight

    Row {
        spacing: 4
        anchors.verticalCenter: parent.verticalCenter

        VelmorText {
            id: title

            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, line.width - (plan.visible ? plan.width + 4 : 0)))
            text: line.label
            textStyle: VelmorTextStyle.macNavTitle
            elide: Text.ElideRight
        }
        ContinuousRectangle {
            id: plan

            anchors.verticalCenter: parent.verticalCenter
            visible: line.planPill.length > 0
            width: planText.implicitWidth + 8
            height: planText.implicitHeight
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.chip

            VelmorText {
                id: planText

                anchors.centerIn: parent
                text: line.planPill
                textStyle: VelmorTextStyle.macChipLabel
                color: VelmorSemanticColor.muted
            }
        }
    }
}

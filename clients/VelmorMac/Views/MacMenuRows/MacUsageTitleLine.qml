import QtQuick
import DuviduDesign

// A login's engine mark, label and plan pill. The pill keeps its size; the label gives way.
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
        ContinuousRectangle {
            id: plan

            anchors.verticalCenter: parent.verticalCenter
            visible: line.planPill.length > 0
            width: planText.implicitWidth + 16
            height: 16
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.tint

            VelmorText {
                id: planText

                anchors.centerIn: parent
                text: line.planPill
                textStyle: VelmorTextStyle.macChipLabel
            }
        }
    }
}

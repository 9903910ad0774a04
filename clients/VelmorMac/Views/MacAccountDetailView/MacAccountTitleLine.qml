import QtQuick
import DuviduDesign
import VelmorMacViews

// The login's label and plan pill in the header. The label gives way to a pill of common length;
// a longer plan is elided inside its pill.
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
        MacPlanPill {
            id: plan

            anchors.verticalCenter: parent.verticalCenter
            text: line.planPill
            padding: 4
            color: VelmorSemanticColor.chip
            tone: VelmorSemanticColor.muted
        }
    }
}

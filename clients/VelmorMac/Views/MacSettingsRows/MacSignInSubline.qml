import QtQuick
import DuviduDesign

// The one-line sign-in summary under a login's label. An e-mail gives way in its middle, and the
// plan after it stays whole.
Item {
    id: subline

    required property var row

    implicitWidth: lead.implicitWidth + plan.implicitWidth
    implicitHeight: lead.implicitHeight

    Item {
        anchors.fill: parent

        VelmorText {
            id: lead

            objectName: "subline"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, subline.width - plan.implicitWidth))
            text: subline.row.subline
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor.muted
            elide: subline.row.sublineIsEmail ? Text.ElideMiddle : Text.ElideRight
            Accessible.ignored: true
        }
        // Right after the e-mail as it is shown, shortened or not.
        VelmorText {
            id: plan

            x: Math.min(lead.width, lead.contentWidth)
            anchors.verticalCenter: parent.verticalCenter
            visible: subline.row.sublinePlanSuffix.length > 0
            text: subline.row.sublinePlanSuffix
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor.muted
            Accessible.ignored: true
        }
    }
}

import QtQuick
import DuviduDesign

// The one-line sign-in summary under a login's label. An e-mail gives way in its middle, and the
// plan after it stays whole unless it is long enough to take more than half the row with the
// e-mail beside it: then it is elided.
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
            width: Math.max(0, Math.min(implicitWidth, subline.width - plan.width))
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
            width: Math.max(0, Math.min(implicitWidth,
                                        subline.width - Math.ceil(Math.min(lead.implicitWidth,
                                                                           subline.width / 2))))
            anchors.verticalCenter: parent.verticalCenter
            visible: subline.row.sublinePlanSuffix.length > 0
            text: subline.row.sublinePlanSuffix
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor.muted
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}

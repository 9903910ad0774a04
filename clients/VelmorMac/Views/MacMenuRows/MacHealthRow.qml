import QtQuick
import QtQuick.Layouts
import DuviduDesign

// A line of this Mac's health: a fixed label, the state and, with a verdict, its mark. The row
// speaks as one element.
Item {
    id: health

    required property var row

    objectName: row.identifier
    implicitHeight: line.implicitHeight + 16
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: row.accessibleLabel

    RowLayout {
        id: line

        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        VelmorText {
            text: health.row.title
            textStyle: VelmorTextStyle.macRowLabel
            elide: Text.ElideRight
            Accessible.ignored: true
            Layout.preferredWidth: 88
        }
        VelmorText {
            objectName: "detail"
            text: health.row.detail
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor[health.row.detailTone]
            elide: Text.ElideMiddle
            Accessible.ignored: true
            Layout.fillWidth: true
        }
        VelmorSymbol {
            objectName: "mark"
            visible: health.row.mark.length > 0
            implicitWidth: 14
            implicitHeight: 14
            name: health.row.mark === "healthy" ? "checkmark" : "exclamationmark.triangle"
            color: health.row.mark === "healthy" ? VelmorSemanticColor.green : VelmorSemanticColor.ember
            Accessible.ignored: true
        }
    }
}

import QtQuick
import QtQuick.Layouts
import DuviduDesign

// One fact about this Mac: its name, its value, shortened in the middle when long, and a mark
// for its health or a chevron where the row leads somewhere. The row speaks as one element.
Item {
    id: fact

    required property var row

    objectName: row.identifier
    implicitHeight: line.implicitHeight + 14
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: row.accessibleLabel
    Accessible.ignored: !visible

    RowLayout {
        id: line

        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 10

        VelmorText {
            text: fact.row.label
            textStyle: VelmorTextStyle.macRowLabel
            Accessible.ignored: true
        }
        VelmorText {
            objectName: "value"
            text: fact.row.value
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor.muted
            elide: Text.ElideMiddle
            Accessible.ignored: true
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        VelmorSymbol {
            objectName: "trailing"
            visible: fact.row.trailing.length > 0
            implicitWidth: 14
            implicitHeight: 14
            name: fact.row.trailing === "healthy" ? "checkmark"
                : fact.row.trailing === "chevron" ? "chevron.right" : "exclamationmark.triangle"
            color: fact.row.trailing === "healthy" ? VelmorSemanticColor.green
                 : fact.row.trailing === "chevron" ? VelmorSemanticColor.muted2 : VelmorSemanticColor.ember
            Accessible.ignored: true
        }
    }
}

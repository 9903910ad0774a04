import QtQuick
import QtQuick.Layouts
import DuviduDesign

// One step of the checklist: a numbered marker, or a check once it is done, then its title and
// detail. It speaks as one element.
Item {
    id: row

    required property string number
    required property string title
    required property string detail
    // A detail that quotes a reason is kept whole, up to a point; any other stays on one line.
    required property bool detailWraps
    // "done", "current" or "pending".
    required property string stepState
    required property string accessibilityLabel
    required property string identifier

    objectName: identifier
    implicitWidth: line.implicitWidth + 24
    implicitHeight: line.implicitHeight + 20
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibilityLabel
    Accessible.ignored: !visible

    RowLayout {
        id: line

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12
        Accessible.ignored: true

        ContinuousRectangle {
            implicitWidth: 22
            implicitHeight: 22
            radius: VelmorShape.capsule
            color: row.stepState === "done" ? VelmorSemanticColor.greenSoft
                 : row.stepState === "current" ? VelmorSemanticColor.emberSoft
                 : VelmorSemanticColor.chip

            VelmorSymbol {
                anchors.centerIn: parent
                width: 12
                height: 12
                visible: row.stepState === "done"
                name: "checkmark"
                color: VelmorSemanticColor.green
            }
            VelmorText {
                anchors.centerIn: parent
                visible: row.stepState !== "done"
                text: row.number
                textStyle: VelmorTextStyle.macBadgeNumber
                color: row.stepState === "current" ? VelmorSemanticColor.ember : VelmorSemanticColor.muted2
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            VelmorText {
                text: row.title
                textStyle: VelmorTextStyle.macRowTitle
                color: row.stepState === "pending" ? VelmorSemanticColor.muted : VelmorSemanticColor.text
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.ignored: true
            }
            VelmorText {
                text: row.detail
                textStyle: VelmorTextStyle.macDetail
                color: row.stepState === "current" ? VelmorSemanticColor.ember : VelmorSemanticColor.muted
                wrapMode: row.detailWraps ? Text.Wrap : Text.NoWrap
                maximumLineCount: 4
                elide: Text.ElideRight
                Layout.fillWidth: true
                Accessible.ignored: true
            }
        }
    }
}

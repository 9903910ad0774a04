import QtQuick
import QtQuick.Layouts
import DuviduDesign

// One agent pane that runs under the login, with its working state. It speaks as one element.
Item {
    id: row

    required property var agent

    objectName: agent.identifier
    implicitHeight: line.implicitHeight + 16
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: agent.accessibleLabel

    RowLayout {
        id: line

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.minimumWidth: 0

            VelmorText {
                text: row.agent.title
                textStyle: VelmorTextStyle.macRowTitle
                elide: Text.ElideRight
                Accessible.ignored: true
                Layout.fillWidth: true
            }
            VelmorText {
                visible: row.agent.tokensLine.length > 0
                text: row.agent.tokensLine
                textStyle: VelmorTextStyle.macDetail
                color: VelmorSemanticColor.muted
                elide: Text.ElideRight
                Accessible.ignored: true
                Layout.fillWidth: true
            }
        }
        ContinuousRectangle {
            objectName: "state"
            implicitWidth: state.implicitWidth + 16
            implicitHeight: state.implicitHeight + 8
            // The spacer before the chip is at least 8, with the row's spacing on both its sides.
            Layout.leftMargin: 8 + 8
            radius: VelmorShape.capsule
            color: row.agent.working ? VelmorSemanticColor.greenSoft : VelmorSemanticColor.chip

            VelmorText {
                id: state

                anchors.centerIn: parent
                text: row.agent.stateLabel
                textStyle: VelmorTextStyle.macChipLabel
                color: row.agent.working ? VelmorSemanticColor.green : VelmorSemanticColor.muted
                Accessible.ignored: true
            }
        }
    }
}

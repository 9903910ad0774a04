import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// The three steps of pairing, from the phone to this Mac, spread over the row. The first is
// always the active one.
RowLayout {
    component FlowStep: ColumnLayout {
        id: step

        required property string icon
        required property string caption
        required property bool active

        spacing: 6
        Layout.preferredWidth: 76
        Layout.maximumWidth: 76

        Item {
            implicitWidth: 36
            implicitHeight: 36
            Layout.alignment: Qt.AlignHCenter

            // The disc's 1-point outline is centred on its edge.
            ContinuousRectangle {
                anchors.fill: parent
                anchors.margins: -0.5
                radius: 18.5
                color: step.active ? VelmorSemanticColor.accentSoft : MacBoardRawColor.card
                borderColor: step.active ? VelmorSemanticColor.accentEdge : VelmorSemanticColor.line
                borderWidth: 1
            }
            VelmorSymbol {
                anchors.centerIn: parent
                width: 16
                height: 16
                name: step.icon
                color: step.active ? VelmorSemanticColor.accent : VelmorSemanticColor.muted
            }
        }
        VelmorText {
            text: step.caption
            textStyle: VelmorTextStyle.macFlowCaption
            color: step.active ? VelmorSemanticColor.text : VelmorSemanticColor.muted
            Layout.alignment: Qt.AlignHCenter
        }
    }

    component FlowChevron: VelmorSymbol {
        implicitWidth: 12
        implicitHeight: 12
        name: "chevron.right"
        color: VelmorSemanticColor.muted2
    }

    component Gap: Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }

    spacing: 0

    FlowStep { icon: "iphone"; caption: qsTr("Open Velmor"); active: true }
    Gap {}
    FlowChevron {}
    Gap {}
    FlowStep { icon: "qrcode.viewfinder"; caption: qsTr("Scan"); active: false }
    Gap {}
    FlowChevron {}
    Gap {}
    FlowStep { icon: "checkmark"; caption: qsTr("Confirm here"); active: false }
}

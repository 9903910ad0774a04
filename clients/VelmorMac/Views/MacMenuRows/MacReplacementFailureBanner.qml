import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// The service could not be replaced after an update. `failureLine` names the step and the error.
ContinuousRectangle {
    id: banner

    required property string failureLine

    signal dismiss

    objectName: "mac.menu.replacementFailureBanner"
    radius: 20
    color: VelmorSemanticColor.redSoft
    implicitHeight: column.implicitHeight + 28
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            VelmorSymbol {
                implicitWidth: 20
                implicitHeight: 20
                name: "exclamationmark.triangle"
                color: VelmorSemanticColor.red
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                VelmorText {
                    text: qsTr("Couldn't finish updating Velmor")
                    font: VelmorType.font(VelmorTextStyle.body, Font.DemiBold, VelmorType.textScale)
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                VelmorText {
                    objectName: "mac.menu.replacementFailureMessage"
                    text: banner.failureLine
                    textStyle: VelmorTextStyle.metaSmall
                    color: VelmorSemanticColor.red
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
        MacPillButtonStyle {
            objectName: "mac.menu.dismissReplacementFailure"
            text: qsTr("OK")
            fill: VelmorSemanticColor.accent
            foreground: VelmorSemanticColor.onAccent
            Layout.alignment: Qt.AlignHCenter
            onClicked: banner.dismiss()
        }
    }
}

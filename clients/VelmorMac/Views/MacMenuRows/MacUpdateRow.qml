import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// The offer of a newer application, with the button that fetches it.
Item {
    id: update

    required property string message
    required property string currentVersion

    signal getUpdate

    implicitHeight: line.implicitHeight + 20
    Layout.fillWidth: true

    MacBoardCard {
        anchors.fill: parent
        radius: 14
    }
    RowLayout {
        id: line

        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 12

        VelmorSymbol {
            implicitWidth: 16
            implicitHeight: 16
            name: "arrow.down.circle"
            color: VelmorSemanticColor.text2
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            VelmorText {
                text: update.message
                textStyle: VelmorTextStyle.macSmallTitle
                color: VelmorSemanticColor.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            VelmorText {
                text: qsTr("you're on %1 · checks and installs in place").arg(update.currentVersion)
                textStyle: VelmorTextStyle.macDetail
                color: VelmorSemanticColor.muted
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        VelmorButton {
            id: get

            objectName: "mac.menu.get"
            text: qsTr("Get")
            accessibleName: qsTr("Get the update")
            pressedScale: 1
            leftPadding: 12
            rightPadding: 12
            implicitHeight: 26
            contentItem: Row {
                spacing: 4
                Accessible.ignored: true
                VelmorText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: get.text
                    textStyle: VelmorTextStyle.macChipLabel
                    color: VelmorSemanticColor.text
                }
                VelmorSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    name: "arrow.down"
                    color: VelmorSemanticColor.text
                }
            }
            background: ContinuousRectangle {
                radius: VelmorShape.capsule
                color: VelmorSemanticColor.tint
            }
            onClicked: update.getUpdate()
        }
    }
}

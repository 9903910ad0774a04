import QtQuick
import DuviduDesign

// A small capsule with a dot and a word in one tone, as for a state.
ContinuousRectangle {
    id: chip

    required property string label
    required property color fill
    required property color tone
    property string identifier

    objectName: identifier
    implicitWidth: content.implicitWidth + 16
    implicitHeight: 20
    radius: VelmorShape.capsule
    color: fill

    Row {
        id: content

        anchors.centerIn: parent
        spacing: 5

        ContinuousRectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: VelmorShape.capsule
            color: chip.tone
        }
        VelmorText {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textStyle: VelmorTextStyle.macChipLabel
            color: chip.tone
        }
    }
}

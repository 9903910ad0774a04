import QtQuick
import DuviduDesign

// A small capsule with a dot and a word in one tone, as for a state.
ContinuousRectangle {
    id: chip

    required property string label
    required property color fill
    required property color tone
    property string identifier
    // What a screen reader says of the chip, where its word alone would tell too little (the
    // service's name before its state). Without it, the word reads as it shows.
    property string accessibleName

    objectName: identifier
    implicitWidth: content.implicitWidth + 16
    implicitHeight: 20
    radius: VelmorShape.capsule
    color: fill
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName
    Accessible.ignored: accessibleName.length === 0 || !visible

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
            Accessible.ignored: chip.accessibleName.length > 0 || !visible
        }
    }
}

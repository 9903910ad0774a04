import QtQuick
import DuviduDesign

// The small capsule of a hook row: "Install", "Update", or what is under way. It ignores taps
// while disabled, and then looks quieter.
VelmorButton {
    id: pill

    required property string title
    required property bool isDisabled

    text: title
    enabled: !isDisabled
    pressedScale: 1
    implicitWidth: 80
    implicitHeight: 26

    contentItem: VelmorText {
        text: pill.title
        textStyle: VelmorTextStyle.macChipLabel
        color: pill.isDisabled ? VelmorSemanticColor.muted2 : VelmorSemanticColor.text2
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    background: ContinuousRectangle {
        radius: VelmorShape.capsule
        color: pill.isDisabled ? VelmorSemanticColor.chip : VelmorSemanticColor.tint
    }
}

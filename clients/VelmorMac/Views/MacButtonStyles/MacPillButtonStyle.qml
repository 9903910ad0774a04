import QtQuick
import DuviduDesign

// A capsule button of one fill and one text colour. A press only fades it, briefly; it keeps
// its size, and it looks the same whether enabled or not.
VelmorButton {
    id: pill

    required property color fill
    required property color foreground

    pressedScale: 1
    pressMilliseconds: 100
    pressEasing: Easing.OutQuad
    leftPadding: 20
    rightPadding: 20
    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)

    contentItem: VelmorText {
        text: pill.text
        textStyle: VelmorTextStyle.body
        font: VelmorType.font(VelmorTextStyle.body, Font.DemiBold, VelmorType.textScale)
        color: pill.foreground
        horizontalAlignment: Text.AlignHCenter
        Accessible.ignored: true
    }
    background: ContinuousRectangle {
        radius: VelmorShape.capsule
        color: pill.fill
    }
}

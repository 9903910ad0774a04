import QtQuick
import DuviduDesign

// "needs you", in ember on its soft capsule.
ContinuousRectangle {
    id: badge

    property string identifier

    objectName: identifier
    implicitWidth: word.implicitWidth + 16
    implicitHeight: Math.max(20, word.implicitHeight)
    radius: VelmorShape.capsule
    color: VelmorSemanticColor.emberSoft

    Accessible.role: Accessible.StaticText
    Accessible.name: word.text

    VelmorText {
        id: word

        anchors.centerIn: parent
        text: "needs you"
        textStyle: VelmorTextStyle.metaSmall
        font: VelmorType.font(VelmorTextStyle.metaSmall, Font.DemiBold, VelmorType.textScale)
        color: VelmorSemanticColor.ember
        Accessible.ignored: true
    }
}

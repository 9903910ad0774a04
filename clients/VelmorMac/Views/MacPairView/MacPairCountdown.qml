import QtQuick
import QtQuick.Layouts
import DuviduDesign

// The time left on the offer: a bar that is full from two minutes upwards, then "m:ss". It speaks
// as one text.
RowLayout {
    id: countdown

    required property string time
    required property real fraction

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("%1 remaining").arg(time)
    Accessible.ignored: !visible

    Item {
        implicitHeight: 4
        Layout.fillWidth: true
        Accessible.ignored: true

        ContinuousRectangle {
            anchors.fill: parent
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.line
        }
        ContinuousRectangle {
            width: parent.width * Math.max(0, Math.min(countdown.fraction, 1))
            height: parent.height
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.text
        }
    }
    VelmorText {
        text: countdown.time
        textStyle: VelmorTextStyle.macDetail
        color: VelmorSemanticColor.text2
        Accessible.ignored: true
    }
}

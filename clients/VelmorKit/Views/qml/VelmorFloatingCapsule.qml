import QtQuick
import DuviduDesign

// The accent capsule that floats over a screen's content, 16 from its right edge.
Item {
    id: floating

    required property string title
    required property string systemImage
    required property string identifier

    signal tapped()

    implicitWidth: capsule.implicitWidth + 16
    implicitHeight: capsule.implicitHeight

    VelmorButton {
        id: capsule

        objectName: floating.identifier
        text: floating.title
        implicitHeight: 56
        leftPadding: 20
        rightPadding: 20
        width: Math.min(implicitWidth, floating.width - 16)
        implicitWidth: leftPadding + glyph.width + 8 + label.implicitWidth + rightPadding
        contentItem: Item {}

        Item {
            x: capsule.leftPadding
            width: capsule.availableWidth
            height: capsule.height

            VelmorSymbol {
                id: glyph

                anchors.verticalCenter: parent.verticalCenter
                name: floating.systemImage
                color: VelmorSemanticColor.onAccent
                width: 17 * VelmorType.textScale
                height: width
            }
            VelmorText {
                id: label

                x: glyph.width + 8
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x
                text: floating.title
                textStyle: VelmorTextStyle.body
                font: VelmorType.font(VelmorTextStyle.body, Font.Medium, VelmorType.textScale)
                color: VelmorSemanticColor.onAccent
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        background: ContinuousRectangle {
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.accent
        }
        onClicked: floating.tapped()
    }
}

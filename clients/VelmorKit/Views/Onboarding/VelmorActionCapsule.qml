import QtQuick
import DuviduDesign

// A full-width capsule button with an optional symbol before its title. Screens use its two
// colourings, `VelmorPrimaryCapsule` and `VelmorSecondaryCapsule`.
VelmorButton {
    id: capsule

    required property string title
    // Empty for no symbol.
    property string systemImage
    required property string identifier
    // The least height of the capsule.
    property real minimumHeight: 50
    property color fill
    property color foreground

    readonly property real symbolSize: 17 * VelmorType.textScale
    readonly property real symbolRoom: systemImage !== "" ? symbolSize + 8 : 0

    objectName: identifier
    text: title
    accessibleName: title
    // Only the sides are padded: a title that wraps past the least height sets the height itself.
    leftPadding: 20
    rightPadding: 20
    topPadding: 0
    bottomPadding: 0
    implicitWidth: leftPadding + rightPadding + symbolRoom + label.implicitWidth
    implicitHeight: Math.max(minimumHeight, label.height)
    contentItem: Item {}

    Item {
        x: capsule.leftPadding
        width: capsule.availableWidth
        height: capsule.height

        Row {
            anchors.centerIn: parent
            spacing: 8

            VelmorSymbol {
                visible: capsule.systemImage !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: capsule.systemImage
                color: capsule.foreground
                width: capsule.symbolSize
                height: width
            }
            VelmorText {
                id: label

                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, capsule.availableWidth - capsule.symbolRoom)
                text: capsule.title
                font: VelmorType.font(VelmorTextStyle.body, Font.DemiBold, VelmorType.textScale)
                color: capsule.foreground
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }
    }
    background: ContinuousRectangle {
        radius: VelmorShape.capsule
        color: capsule.fill
    }
}

import QtQuick
import DuviduDesign

// The heading of a list section, with an optional count in a capsule. One element for assistive
// technologies, named by `accessibleName` (the title, and the count).
Item {
    id: label

    required property string title
    // Empty for no count.
    property string countText
    required property string accessibleName
    property string identifier

    objectName: identifier
    implicitWidth: titleText.implicitWidth + (count.visible ? count.implicitWidth + 8 : 0)
    implicitHeight: Math.max(titleText.implicitHeight, count.visible ? count.implicitHeight : 0)

    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

    VelmorText {
        id: titleText

        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, label.width - (count.visible ? count.width + 8 : 0))
        text: label.title
        textStyle: VelmorTextStyle.sectionLabel
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    ContinuousRectangle {
        id: count

        visible: label.countText !== ""
        x: titleText.width + 8
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: countText.implicitWidth + 12
        implicitHeight: Math.max(18 * VelmorType.textScale, countText.implicitHeight)
        radius: VelmorShape.capsule
        color: VelmorSemanticColor.chip

        VelmorText {
            id: countText

            anchors.centerIn: parent
            text: label.countText
            textStyle: VelmorTextStyle.badge
            color: VelmorSemanticColor.text
            Accessible.ignored: true
        }
    }
}

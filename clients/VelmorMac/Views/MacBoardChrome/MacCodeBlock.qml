import QtQuick
import QtQuick.Layouts
import DuviduDesign

// One line of code on a dark ground, shortened in its middle when long, with a copy button when
// the screen can copy it. What a copy does is the screen's: the block reports the tap only.
ContinuousRectangle {
    id: block

    required property string text
    property bool copyable: false

    signal copy

    implicitHeight: 34
    implicitWidth: 24 + code.implicitWidth + 16 + (copyable ? 14 + 8 : 0)
    radius: 10
    color: VelmorSemanticColor.code
    Layout.fillWidth: true
    Layout.minimumHeight: 34
    Layout.maximumHeight: 34

    VelmorText {
        id: code

        objectName: "code"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        // Only the code gives way: the spacer of at least 8 and the button keep their room.
        width: Math.max(0, Math.min(implicitWidth, block.width - 24 - 16 - (copy.visible ? copy.width + 8 : 0)))
        text: block.text
        textStyle: VelmorTextStyle.macCodeText
        color: VelmorSemanticColor.text2
        elide: Text.ElideMiddle
    }
    VelmorButton {
        id: copy

        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: block.copyable
        accessibleName: qsTr("Copy %1").arg(block.text)
        pressedScale: 1
        focusRadius: 4
        implicitWidth: 14
        implicitHeight: 14
        contentItem: VelmorSymbol {
            name: "doc.on.doc"
            color: VelmorSemanticColor.muted
        }
        background: Item {}
        onClicked: block.copy()
    }
}

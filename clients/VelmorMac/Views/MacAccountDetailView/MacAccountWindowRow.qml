import QtQuick
import QtQuick.Layouts
import DuviduDesign

// One usage window of a login: its name and what is left, when it resets, and a bar whose green
// part is what is left. It speaks as one element.
ColumnLayout {
    id: row

    required property var window

    objectName: window.identifier
    spacing: 4
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: window.accessibleLabel

    RowLayout {
        spacing: 8
        Layout.fillWidth: true

        VelmorText {
            text: row.window.label
            textStyle: VelmorTextStyle.macRowTitle
            elide: Text.ElideRight
            Accessible.ignored: true
            Layout.fillWidth: true
        }
        VelmorText {
            text: row.window.leftText
            textStyle: VelmorTextStyle.macRowTitle
            Accessible.ignored: true
        }
    }
    VelmorText {
        visible: row.window.resetCopy.length > 0
        text: row.window.resetCopy
        textStyle: VelmorTextStyle.macCaption
        color: VelmorSemanticColor.muted
        elide: Text.ElideRight
        Accessible.ignored: true
        Layout.fillWidth: true
    }
    Item {
        implicitHeight: 4
        Layout.fillWidth: true

        ContinuousRectangle {
            anchors.fill: parent
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.lineStrong
        }
        ContinuousRectangle {
            objectName: "left"
            visible: width > 0
            width: parent.width * row.window.leftFraction
            height: parent.height
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.green
        }
    }
}

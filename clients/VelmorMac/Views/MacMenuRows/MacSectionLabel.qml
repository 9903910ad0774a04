import QtQuick
import QtQuick.Layouts
import DuviduDesign

// The caption above a section: its title in upper case, and at its end a short text or an
// action pill, the pill taking the text's place.
RowLayout {
    id: label

    required property string title
    property string trailing
    required property real contentInset
    // The pill shows when it has a title.
    property string actionTitle
    property bool actionDisabled: false

    signal action

    spacing: 8
    Layout.fillWidth: true
    Layout.leftMargin: contentInset
    Layout.rightMargin: contentInset
    Layout.bottomMargin: 8

    VelmorText {
        text: label.title
        textStyle: VelmorTextStyle.macSectionLabel
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.minimumWidth: 0
    }
    VelmorText {
        visible: label.actionTitle.length === 0 && label.trailing.length > 0
        text: label.trailing
        textStyle: VelmorTextStyle.macDetail
        color: VelmorSemanticColor.muted2
    }
    VelmorButton {
        id: pill

        visible: label.actionTitle.length > 0
        enabled: !label.actionDisabled
        text: label.actionTitle
        pressedScale: 1
        implicitWidth: 80
        implicitHeight: 26
        contentItem: VelmorText {
            text: pill.text
            textStyle: VelmorTextStyle.macChipLabel
            color: VelmorSemanticColor.text2
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        background: ContinuousRectangle {
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.tint
        }
        opacity: enabled ? (down ? pressedOpacity : 1) : 0.4
        onClicked: label.action()
    }
}

import QtQuick
import QtQuick.Layouts
import DuviduDesign

// The inside of the back button: the chevron, the accessory, and the title above the subtitle.
// The items are the screen's, and are laid out here.
RowLayout {
    id: content

    required property Item accessory
    required property Item titleRow
    required property Item subtitleRow

    Accessible.ignored: true

    Item {
        implicitWidth: 16
        implicitHeight: 16

        VelmorSymbol {
            anchors.centerIn: parent
            width: 12
            height: 12
            name: "chevron.left"
            color: VelmorSemanticColor.text2
        }
    }
    MacNavBackSlot {
        item: content.accessory
    }
    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Layout.minimumWidth: 0

        MacNavBackSlot {
            item: content.titleRow
            Layout.fillWidth: true
        }
        MacNavBackSlot {
            item: content.subtitleRow
            Layout.fillWidth: true
        }
    }
}

import QtQuick
import QtQuick.Layouts
import VelmorMacViews

// A section's card: its entries stacked on the board card, as wide as the screen.
Item {
    default property alias entries: stack.data

    implicitHeight: stack.implicitHeight
    Layout.fillWidth: true

    MacBoardCard {
        anchors.fill: parent
        radius: 14
    }
    ColumnLayout {
        id: stack

        width: parent.width
        spacing: 0
    }
}

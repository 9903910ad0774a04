import QtQuick
import DuviduDesign

// The scaffold of a phone screen: the ground with its ambient glow, and over it the header and
// the content. Without a header the content fills the screen alone.
Item {
    id: screen

    // The user's "settings.ambientGlow".
    required property bool ambientGlow
    // Where the glow gathers, in shares of the screen.
    property point attention: Qt.point(0.5, 0)
    // The header, as a rule a `VelmorHeaderIsland` as wide as its parent.
    property alias header: headerSlot.data
    default property alias content: body.data

    Rectangle {
        anchors.fill: parent
        color: VelmorSemanticColor.ground
        Accessible.ignored: true

        VelmorAmbientField {
            anchors.fill: parent
            attention: screen.attention
            ambientGlow: screen.ambientGlow
        }
    }

    Item {
        id: headerSlot

        width: screen.width
        height: childrenRect.height
    }

    // The content's column: 14 between its items, 6 under the header and 16 from the sides.
    Column {
        id: body

        readonly property bool framed: headerSlot.children.length > 0

        x: framed ? 16 : 0
        y: framed ? headerSlot.height + 6 : 0
        width: screen.width - 2 * x
        height: screen.height - y
        spacing: framed ? 14 : 0
    }
}

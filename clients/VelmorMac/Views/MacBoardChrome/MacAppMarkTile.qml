import QtQuick
import DuviduDesign
import VelmorMacViews

// The application's icon as a small tile, decorative. A dark rounded square stands in when the
// icon is missing.
Item {
    // The image resource, by name; only a test names another.
    property alias imageName: mark.name

    implicitWidth: 32
    implicitHeight: 32
    Accessible.ignored: true

    ContinuousRectangle {
        anchors.fill: parent
        visible: !mark.loaded
        radius: 8
        color: VelmorSemanticColor.ground
    }
    MacAppImage {
        id: mark

        anchors.fill: parent
        name: "AppIcon"
        radius: 8
    }
}

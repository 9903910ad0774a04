import QtQuick
import DuviduDesign

// An engine's mark on a small solid tile, at least 40 points square.
Item {
    id: tile

    required property var look

    implicitWidth: Math.max(40, mark.implicitWidth + 16)
    implicitHeight: Math.max(40, mark.implicitHeight + 16)

    Accessible.role: Accessible.Graphic
    Accessible.name: look.accessibleName

    VelmorMaterial {
        anchors.fill: tile
        recipe: VelmorMaterialRecipe.solid
    }

    EngineMarkIcon {
        id: mark

        anchors.centerIn: tile
        look: tile.look
        size: 24
        Accessible.ignored: true
    }
}

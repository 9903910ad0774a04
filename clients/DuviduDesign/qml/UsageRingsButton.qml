import QtQuick
import DuviduDesign

// The dock's usage button: the ring stack on a floating island. `accessibleValue` is what the
// presenter says of the logins.
VelmorButton {
    id: button

    property var rings: []
    property string accessibleValue

    objectName: "dock.usage"
    accessibleName: "Usage"
    Accessible.description: accessibleValue
    implicitWidth: 60
    implicitHeight: 60
    padding: 8

    contentItem: UsageRingStack {
        rings: button.rings
    }
    background: VelmorMaterial {
        recipe: VelmorMaterialRecipe.glassIsland
    }
}

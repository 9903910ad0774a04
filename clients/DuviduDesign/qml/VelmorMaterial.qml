import QtQuick
import DuviduDesign

// A surface of one of the five recipes, with its shadow, laid behind content: a button's or a
// control's `background`, or an item under the content that fills its parent. Overrides are
// undefined unless set.
Item {
    id: material

    property int recipe: VelmorMaterialRecipe.glassCard
    property var radius: undefined
    property bool interactive: false
    property var reduceTransparencyOverride: undefined
    property var nativeGlassSupportOverride: undefined
    readonly property alias cornerRadius: surface.cornerRadius
    readonly property alias opaque: surface.opaque
    readonly property alias hasShadow: surface.hasShadow

    Accessible.ignored: true

    MaterialShadow {
        id: shadow

        anchors.fill: material
        anchors.margins: -shadow.extent
        visible: surface.hasShadow
        cornerRadius: surface.cornerRadius
        shadowOpacity: surface.shadowOpacity
        shadowX: surface.shadowX
        shadowY: surface.shadowY
        shadowRadius: surface.shadowRadius
    }

    MaterialSurface {
        id: surface

        anchors.fill: material
        recipe: material.recipe
        radius: material.radius
        interactive: material.interactive
        systemReduceTransparency: VelmorMaterialEnvironment.reduceTransparency
        environmentReduceTransparencyOverride: VelmorMaterialEnvironment.reduceTransparencyOverride
        reduceTransparencyOverride: material.reduceTransparencyOverride
        nativeGlassSupportOverride: material.nativeGlassSupportOverride
        increasedContrast: VelmorSemanticColor.increasedContrast
    }
}

import QtQuick
import DuviduDesign

// An engine's mark at a size that follows the user's text size. `look` is what the presenter
// gives for the mark: its image (empty for the terminal symbol), its colour, optionally that
// colour under high contrast, and its spoken name.
Item {
    id: icon

    required property var look
    // At the default text size.
    property real size: 16

    implicitWidth: size * VelmorType.textScale
    implicitHeight: implicitWidth

    Accessible.role: Accessible.Graphic
    Accessible.name: look.accessibleName

    EngineMarkPainter {
        anchors.centerIn: icon
        width: Math.min(icon.width, icon.height)
        height: width
        source: icon.look.source
        color: VelmorSemanticColor.increasedContrast && icon.look.increasedContrastColor !== undefined
               ? icon.look.increasedContrastColor : icon.look.color
    }
}

import QtQuick
import DuviduDesign

// PLACEHOLDER until the design system's engine marks are on the main line: every engine shows the
// terminal symbol. Replace every use with EngineMarkIcon.
VelmorSymbol {
    property string engine
    property real size: 13

    implicitWidth: size * VelmorType.textScale
    implicitHeight: implicitWidth
    name: "terminal"
    color: VelmorSemanticColor.text2
    Accessible.ignored: true
}

import QtQuick
import QtQuick.Layouts
import DuviduDesign

// A hairline between sections, as wide as its container offers.
Rectangle {
    implicitHeight: 1
    color: VelmorSemanticColor.line
    Layout.fillWidth: true
}

import QtQuick
import DuviduDesign

// The service was turned off in Login Items; its button opens them, where the user turns it on.
MacServiceBanner {
    signal turnBackOn

    objectName: "mac.menu.serviceTurnedOffBanner"
    soft: VelmorSemanticColor.redSoft
    strong: VelmorSemanticColor.red
    glyph: "power"
    title: qsTr("duvidud is turned off")
    subtitle: qsTr("turned off in Login Items")
    buttonTitle: qsTr("Turn back on")
    buttonIdentifier: "mac.menu.turnBackOn"
    buttonAccessibilityLabel: qsTr("Turn back on. Opens Login Items settings.")
    footnote: qsTr("opens Login Items settings · never turned on by Velmor")
    onActivated: turnBackOn()
}

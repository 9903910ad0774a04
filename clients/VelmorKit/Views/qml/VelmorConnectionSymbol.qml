import QtQuick
import DuviduDesign

// A host connection's state as its symbol alone, in the state's colour: what the host overview's
// connection indicator draws without its label. The surrounding control speaks the state.
VelmorSymbol {
    required property string symbol
    required property string tone

    name: symbol
    color: tone !== "" ? VelmorSemanticColor[tone] : "transparent"
    width: 13 * VelmorType.textScale
    height: width
    Accessible.ignored: true
}

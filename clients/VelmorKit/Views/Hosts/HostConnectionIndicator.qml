import QtQuick
import DuviduDesign

// A host's connection as its symbol and, when asked, its title, in the state's colour. It speaks
// the whole state as one phrase, or nothing at all when the view around it already does.
Row {
    id: indicator

    // `toVariant(HostConnectionStatus)`.
    required property var status
    property bool showsLabel: false
    property bool stateSpokenElsewhere: false

    readonly property color tint: VelmorSemanticColor[indicator.status.color]

    spacing: 4

    Accessible.role: Accessible.StaticText
    Accessible.name: indicator.status.spokenState
    Accessible.ignored: indicator.stateSpokenElsewhere

    VelmorSymbol {
        anchors.verticalCenter: parent.verticalCenter
        width: 13 * VelmorType.textScale
        height: width
        name: indicator.status.symbol
        color: indicator.tint
        Accessible.ignored: true
    }
    VelmorText {
        visible: indicator.showsLabel
        anchors.verticalCenter: parent.verticalCenter
        text: indicator.status.title
        textStyle: VelmorTextStyle.meta
        color: indicator.tint
        Accessible.ignored: true
    }
}

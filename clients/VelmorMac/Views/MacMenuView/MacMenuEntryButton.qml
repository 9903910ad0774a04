import QtQuick
import QtQuick.Layouts
import DuviduDesign

// A card's entry that leads to another screen: a symbol, a title and a chevron, the whole row
// being the button.
VelmorButton {
    id: entry

    required property string symbol

    pressedScale: 1
    focusRadius: 8
    leftPadding: 10
    rightPadding: 10
    topPadding: 9
    bottomPadding: 9
    Layout.fillWidth: true

    contentItem: RowLayout {
        spacing: 8
        Accessible.ignored: true

        VelmorSymbol {
            implicitWidth: 16
            implicitHeight: 16
            name: entry.symbol
            color: VelmorSemanticColor.text
        }
        VelmorText {
            text: entry.text
            textStyle: VelmorTextStyle.macRowTitle
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        VelmorSymbol {
            implicitWidth: 14
            implicitHeight: 14
            name: "chevron.right"
            color: VelmorSemanticColor.muted
        }
    }
    background: Item {}
}

import QtQuick
import DuviduDesign

// The one way to show a text. Texts come from peers, so they are always plain: the inner text
// is not reachable from outside, and nothing can turn on markup, links or images.
Item {
    id: label

    property string text
    property int textStyle: VelmorTextStyle.body
    property color color: VelmorType.foreground(label.textStyle, VelmorSemanticColor.text,
                                                VelmorSemanticColor.increasedContrast)
    // The style's font, unless a view needs another weight or a platform style. The binding
    // reads the user's text size, so that the font follows it.
    property font font: VelmorType.fontAt(label.textStyle, VelmorType.textScale)
    property int horizontalAlignment: Text.AlignLeft
    property int verticalAlignment: Text.AlignVCenter
    property int elide: Text.ElideNone
    property int wrapMode: Text.NoWrap
    // Unbounded unless a view limits a wrapping text.
    property int maximumLineCount: 2147483647
    // Below 1, the text shrinks down to that share of its size before it elides.
    property real minimumScale: 1
    readonly property alias truncated: inner.truncated
    readonly property alias lineCount: inner.lineCount
    readonly property alias contentWidth: inner.contentWidth

    implicitWidth: inner.implicitWidth
    implicitHeight: inner.implicitHeight
    baselineOffset: inner.baselineOffset

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    // A text that isn't shown has nothing to tell.
    Accessible.ignored: !visible

    Text {
        id: inner

        anchors.fill: parent
        text: label.text
        textFormat: Text.PlainText
        font: label.font
        color: label.color
        horizontalAlignment: label.horizontalAlignment
        verticalAlignment: label.verticalAlignment
        elide: label.elide
        wrapMode: label.wrapMode
        maximumLineCount: label.maximumLineCount
        fontSizeMode: label.minimumScale < 1 ? Text.HorizontalFit : Text.FixedSize
        minimumPixelSize: Math.max(1, Math.floor(font.pixelSize * label.minimumScale))
        Accessible.ignored: true
    }
}

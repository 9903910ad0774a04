import QtQuick
import DuviduDesign

// One block of a chat message, drawn for `ChatMarkdownView`: indented for its lists and quote,
// with its list marker in a column of its own, and its paragraph, heading, code or rule.
Item {
    id: blockView

    // One map of `toVariant(ChatMarkdownDocument)`.
    required property var block

    signal copy(string code)
    signal linkActivated(string url)

    readonly property bool hasMarkerColumn: blockView.block.listDepth > 0
    readonly property real contentX: blockView.block.leadingInset
                                     + (blockView.hasMarkerColumn ? markerColumn.width + 8 : 0)

    implicitHeight: blockView.block.topInset + content.height

    // The marker's column is as wide for every block of an item, so that a later paragraph of
    // the item lines up under the first. Screen readers hear the marker in the block's label.
    VelmorText {
        id: markerColumn

        visible: blockView.hasMarkerColumn
        x: blockView.block.leadingInset
        y: content.y + (content.item?.baselineOffset ?? 0) - baselineOffset
        width: Math.max(16 * VelmorType.textScale, implicitWidth)
        text: blockView.block.marker
        horizontalAlignment: Text.AlignRight
        Accessible.ignored: true
    }

    Loader {
        id: content

        x: blockView.contentX
        y: blockView.block.topInset
        width: blockView.width - blockView.contentX
        height: item ? item.implicitHeight : 0
        sourceComponent: {
            switch (blockView.block.kind) {
            case "code":
                return codeComponent;
            case "rule":
                return ruleComponent;
            default:
                return proseComponent;
            }
        }
    }

    Component {
        id: proseComponent

        ChatMarkdownText {
            content: blockView.block.richText
            readingLabel: blockView.block.readingLabel
            textStyle: blockView.block.textStyle
            isHeading: blockView.block.isHeading
            color: VelmorSemanticColor[blockView.block.color]
            onLinkActivated: link => blockView.linkActivated(link)
        }
    }

    Component {
        id: codeComponent

        ChatCodeBlockView {
            code: blockView.block.code
            shownCode: blockView.block.shownCode
            language: blockView.block.language
            onCopy: code => blockView.copy(code)
        }
    }

    Component {
        id: ruleComponent

        Rectangle {
            implicitHeight: 1
            color: VelmorSemanticColor.line
            Accessible.ignored: true
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign

// One block of a chat message, drawn for `ChatMarkdownView`: indented for its lists and quote,
// with its list marker in a column of its own, and its paragraph, heading, code or rule.
Item {
    id: blockView

    // One row of `ChatMarkdownBlocks`: a map of `toVariant(ChatMarkdownDocument)`.
    required property var block

    signal copy(string code)
    signal linkActivated(string url)

    readonly property string kind: blockView.block.kind
    readonly property bool isProse: blockView.kind === "paragraph" || blockView.kind === "heading"
    readonly property bool hasMarkerColumn: blockView.block.listDepth > 0
    readonly property real contentX: blockView.block.leadingInset
                                     + (blockView.hasMarkerColumn ? markerColumn.width + 8 : 0)
    // The first baseline of what the block shows, on which its marker stands: a rule's is its
    // bottom edge.
    property real firstBaseline: 0
    // The marker and the content share one baseline, which lies as low below the block's top
    // as the lower of their own first baselines, so that neither reaches above the block.
    readonly property real sharedBaseline: blockView.hasMarkerColumn
                                     ? Math.max(blockView.firstBaseline, markerColumn.baselineOffset)
                                     : blockView.firstBaseline

    implicitHeight: blockView.block.topInset
                    + Math.max(body.y - blockView.block.topInset + body.implicitHeight,
                               blockView.hasMarkerColumn
                               ? markerColumn.y - blockView.block.topInset + markerColumn.implicitHeight
                               : 0)

    // The marker's column is as wide for every block of an item, so that a later paragraph of
    // the item lines up under the first. Screen readers hear the marker in the block's label.
    VelmorText {
        id: markerColumn

        visible: blockView.hasMarkerColumn
        x: blockView.block.leadingInset
        y: blockView.block.topInset + blockView.sharedBaseline - baselineOffset
        width: Math.max(16, implicitWidth)
        text: blockView.block.marker
        horizontalAlignment: Text.AlignRight
        Accessible.ignored: true
    }

    // Holds the one view of the block's kind; the others are never made.
    Column {
        id: body

        x: blockView.contentX
        y: blockView.block.topInset + blockView.sharedBaseline - blockView.firstBaseline
        width: blockView.width - blockView.contentX

        Repeater {
            model: blockView.isProse ? [blockView.block] : []

            ChatMarkdownText {
                id: prose

                required property var modelData

                // Ends at its last line's text: the spacing below it belongs to no line.
                height: implicitHeight - blockView.block.lineSpacing
                width: body.width
                richText: prose.modelData.richText
                readingLabel: prose.modelData.readingLabel
                textStyle: prose.modelData.textStyle
                isHeading: prose.modelData.isHeading
                color: VelmorSemanticColor[prose.modelData.color]
                onLinkActivated: link => blockView.linkActivated(link)

                Binding {
                    target: blockView
                    property: "firstBaseline"
                    value: prose.baselineOffset
                }
            }
        }

        Repeater {
            model: blockView.kind === "code" ? [blockView.block] : []

            ChatCodeBlockView {
                id: codeBlock

                required property var modelData

                width: body.width
                code: codeBlock.modelData.code
                codeRichText: codeBlock.modelData.codeRichText
                language: codeBlock.modelData.language
                lineSpacing: codeBlock.modelData.lineSpacing
                onCopy: code => blockView.copy(code)

                Binding {
                    target: blockView
                    property: "firstBaseline"
                    value: codeBlock.baselineOffset
                }
            }
        }

        Repeater {
            model: blockView.kind === "rule" ? 1 : 0

            Rectangle {
                id: rule

                width: body.width
                height: 1
                color: VelmorSemanticColor.line
                Accessible.ignored: true

                Binding {
                    target: blockView
                    property: "firstBaseline"
                    value: rule.height
                }
            }
        }
    }
}

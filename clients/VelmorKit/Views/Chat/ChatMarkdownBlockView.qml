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
    // What the user did to the block that a new view of it would not show: a selection or the
    // focus, a code block's "Copied" or sideways scroll. `ChatMarkdownColumn` keeps such a view
    // however far it goes from the screen.
    property bool holdsState: false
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
        // A space where there is no marker: an empty text is a line taller than its font and would
        // stand lower under the first block of the item.
        text: blockView.block.marker === "" ? " " : blockView.block.marker
        horizontalAlignment: Text.AlignRight
        Accessible.ignored: true
    }

    // Holds the one view of the block's kind; the others are never made. A new block of the same
    // kind keeps the view and only changes what it shows. Its height follows the view at once,
    // with no layout pass, so that a block view that stands in no window measures a block.
    Item {
        id: body

        x: blockView.contentX
        y: blockView.block.topInset + blockView.sharedBaseline - blockView.firstBaseline
        width: blockView.width - blockView.contentX
        implicitHeight: childrenRect.height

        Repeater {
            model: blockView.isProse ? 1 : 0

            ChatMarkdownText {
                id: prose

                // Ends at its last line's text: the spacing below it belongs to no line.
                height: implicitHeight - blockView.block.lineSpacing
                width: body.width
                // When the block turns into another kind, this view reads it once more before it
                // goes, and finds none of its own fields.
                richText: blockView.block.richText ?? ""
                readingLabel: blockView.block.readingLabel ?? ""
                textStyle: blockView.block.textStyle ?? VelmorTextStyle.body
                isHeading: blockView.block.isHeading ?? false
                color: VelmorSemanticColor[blockView.block.color ?? "text"]
                onLinkActivated: link => blockView.linkActivated(link)

                Binding {
                    target: blockView
                    property: "firstBaseline"
                    value: prose.baselineOffset
                }
                Binding {
                    target: blockView
                    property: "holdsState"
                    value: prose.selectedText !== "" || prose.activeFocus
                }
            }
        }

        Repeater {
            model: blockView.kind === "code" ? 1 : 0

            ChatCodeBlockView {
                id: codeBlock

                width: body.width
                // As for prose, when the block turns into another kind.
                code: blockView.block.code ?? ""
                codeRichText: blockView.block.codeRichText ?? ""
                language: blockView.block.language ?? ""
                lineSpacing: blockView.block.lineSpacing
                onCopy: code => blockView.copy(code)

                Binding {
                    target: blockView
                    property: "firstBaseline"
                    value: codeBlock.baselineOffset
                }
                Binding {
                    target: blockView
                    property: "holdsState"
                    value: codeBlock.holdsState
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

pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign
import VelmorKitViews

// The markdown of one chat message, block by block. It holds no model: what it shows comes from
// the document, and what the user does goes out as signals. A copy button hands its code block's
// text to `copy`; a tapped link, always an http, https or mailto address, goes to `linkActivated`
// for the application to open. Only the blocks near the screen have views, so a long message
// costs about what a screenful of it does.
ChatMarkdownColumn {
    id: markdownView

    // A `ChatMarkdownBlocks`, which the application gives each new document of the message.
    required property var document

    signal copy(string code)
    signal linkActivated(string url)

    model: markdownView.document
    textScale: VelmorType.textScale

    delegate: ChatMarkdownBlockView {
        onCopy: code => markdownView.copy(code)
        onLinkActivated: url => markdownView.linkActivated(url)
    }
}

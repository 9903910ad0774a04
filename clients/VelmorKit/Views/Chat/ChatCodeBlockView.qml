import QtQuick
import DuviduDesign

// A code block of a chat message on the code material: the language above the code on the
// left, a copy button on the right, and the code itself, which never wraps and scrolls sideways
// when it is wider than the message.
Item {
    id: codeBlock

    // What the copy button hands on, exactly as the block holds it.
    required property string code
    // The code as `ChatMarkdownPresenter::codeRichText` writes it: every character escaped.
    required property string codeRichText
    // Empty for none.
    required property string language
    // Points that the code's rich text adds below each line, the last one too.
    required property real lineSpacing
    property bool copied: false

    // The copy button was pressed.
    signal copy(string code)

    readonly property real inset: 14
    readonly property bool scrolls: codeArea.contentWidth > codeArea.width
    // What a new view of the block would not show: "Copied", the code scrolled sideways, a
    // selection in it, or the focus.
    readonly property bool holdsState: codeBlock.copied || codeArea.contentX !== 0
                                       || codeText.selectedText !== "" || codeText.activeFocus
                                       || copyButton.activeFocus

    // A marker beside the block stands on the header's first text: the language, or else the
    // copy button's title.
    baselineOffset: languageLabel.visible
                    ? languageLabel.y + languageLabel.baselineOffset
                    : copyButton.y + copyLabel.y + copyTitle.y + copyTitle.baselineOffset
    implicitWidth: Math.max(header.implicitWidth, codeText.implicitWidth + 2 * codeBlock.inset)
    implicitHeight: header.height + codeArea.height

    // "Copied" shows for two seconds after the first press; a further press while it shows does
    // not make it last longer. Off screen the wait stops, and it starts over when the block shows.
    onCopiedChanged: {
        if (codeBlock.copied)
            copiedReset.restart();
    }
    onVisibleChanged: {
        if (!codeBlock.visible)
            copiedReset.stop();
        else if (codeBlock.copied)
            copiedReset.restart();
    }

    Timer {
        id: copiedReset

        objectName: "copiedReset"
        interval: 2000
        onTriggered: codeBlock.copied = false
    }

    VelmorMaterial {
        anchors.fill: parent
        recipe: VelmorMaterialRecipe.code
        radius: 14
    }

    Item {
        id: header

        width: codeBlock.width
        height: copyButton.height
        implicitWidth: 2 * codeBlock.inset + languageLabel.implicitWidth + 8 + copyButton.implicitWidth

        VelmorText {
            id: languageLabel

            visible: codeBlock.language !== ""
            x: codeBlock.inset
            width: Math.min(implicitWidth, copyButton.x - 8 - x)
            anchors.verticalCenter: parent.verticalCenter
            text: codeBlock.language
            textStyle: VelmorTextStyle.monoSmall
            color: VelmorSemanticColor.muted
            elide: Text.ElideRight
        }

        VelmorButton {
            id: copyButton

            objectName: "Chat copy code"
            x: header.width - codeBlock.inset - width
            accessibleName: codeBlock.copied ? qsTr("Code copied") : qsTr("Copy code")
            implicitWidth: Math.max(44, copyLabel.implicitWidth)
            implicitHeight: Math.max(44, copyLabel.implicitHeight)
            focusRadius: 10
            background: Item {}
            contentItem: Item {}

            Row {
                id: copyLabel

                anchors.centerIn: parent
                spacing: 4

                VelmorSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: codeBlock.copied ? "checkmark" : "doc.on.doc"
                    color: VelmorSemanticColor.text2
                    width: 12 * VelmorType.textScale
                    height: width
                }
                VelmorText {
                    id: copyTitle

                    anchors.verticalCenter: parent.verticalCenter
                    text: codeBlock.copied ? qsTr("Copied") : qsTr("Copy")
                    textStyle: VelmorTextStyle.metaSmall
                    color: VelmorSemanticColor.text2
                    Accessible.ignored: true
                }
            }
            onClicked: {
                codeBlock.copy(codeBlock.code);
                codeBlock.copied = true;
            }
        }
    }

    Flickable {
        id: codeArea

        objectName: "Chat code block"
        y: header.height
        width: codeBlock.width
        height: codeText.implicitHeight - codeBlock.lineSpacing + codeBlock.inset
        contentWidth: codeText.implicitWidth + 2 * codeBlock.inset
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        interactive: codeBlock.scrolls
        boundsBehavior: codeBlock.scrolls ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        clip: true

        Accessible.role: Accessible.Pane
        Accessible.name: codeText.getText(0, codeText.length)

        TextEdit {
            id: codeText

            objectName: "codeText"
            x: codeBlock.inset
            text: codeBlock.codeRichText
            textFormat: TextEdit.RichText
            readOnly: true
            selectByMouse: true
            activeFocusOnPress: false
            wrapMode: TextEdit.NoWrap
            font: VelmorType.fontAt(VelmorTextStyle.monoMeta, VelmorType.textScale)
            color: VelmorSemanticColor.text
            selectionColor: VelmorSemanticColor.accentSoft
            selectedTextColor: VelmorSemanticColor.text
            Accessible.ignored: true
        }
    }

    // Where the visible stretch lies in a line wider than the block.
    Rectangle {
        visible: codeBlock.scrolls
        x: codeBlock.inset + codeArea.visibleArea.xPosition * (codeBlock.width - 2 * codeBlock.inset)
        y: codeBlock.height - 6
        width: codeArea.visibleArea.widthRatio * (codeBlock.width - 2 * codeBlock.inset)
        height: 3
        radius: 1.5
        color: VelmorSemanticColor.lineStrong
        Accessible.ignored: true
    }
}

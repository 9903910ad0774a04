import QtQuick
import DuviduDesign

// A paragraph or heading of a chat message: selectable, wrapping, with its inline styles and
// links. It takes only the rich text of `ChatMarkdownPresenter::richText`, in which every
// character of the message is escaped and which refers to no resource, so nothing is fetched.
// A tapped link goes out as `linkActivated`; nothing here opens it.
TextEdit {
    id: prose

    required property string richText
    required property string readingLabel
    property int textStyle: VelmorTextStyle.body
    property bool isHeading: false

    text: prose.richText
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    activeFocusOnPress: false
    wrapMode: TextEdit.Wrap
    // A heading takes its level's font, but not that style's tracking.
    font: VelmorType.tokenFont(prose.textStyle, VelmorType.textScale)
    selectionColor: VelmorSemanticColor.accentSoft
    selectedTextColor: VelmorSemanticColor.text

    Accessible.role: prose.isHeading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: prose.readingLabel
}

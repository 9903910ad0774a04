import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// The design of both service banners: a badge with a glyph, a title over a subtitle, the banner's
// primary button and a footnote, on a soft fill.
ContinuousRectangle {
    id: banner

    required property color soft
    required property color strong
    required property string glyph
    required property string title
    required property string subtitle
    required property string buttonTitle
    required property string buttonIdentifier
    property string buttonAccessibilityLabel
    required property string footnote

    signal activated

    radius: 20
    color: soft
    implicitHeight: column.implicitHeight + 28
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            ContinuousRectangle {
                implicitWidth: 22
                implicitHeight: 22
                radius: VelmorShape.capsule
                color: banner.soft
                VelmorSymbol {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    name: banner.glyph
                    color: banner.strong
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                VelmorText {
                    text: banner.title
                    textStyle: VelmorTextStyle.macRowTitle
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                VelmorText {
                    text: banner.subtitle
                    textStyle: VelmorTextStyle.macDetail
                    color: banner.strong
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
        MacFullWidthPrimaryButton {
            title: banner.buttonTitle
            identifier: banner.buttonIdentifier
            accessibilityLabelOverride: banner.buttonAccessibilityLabel
            onClicked: banner.activated()
        }
        VelmorText {
            text: banner.footnote
            textStyle: VelmorTextStyle.macFootnote
            color: VelmorSemanticColor.muted
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}

import QtQuick
import DuviduDesign

// The heading row of a step screen: an optional back or close button, the step's title over its
// caption, and a chip with the step's number. The leading button reports its press first and then
// always asks for the screen to be dismissed.
Item {
    id: heading

    required property string title
    required property string caption
    // `OnboardingChrome::stepChip(...)`: empty for no chip.
    property var stepChip: ({})
    // `toVariant(VelmorHeaderLeading)`: empty for no leading button.
    property var leading: ({})
    // Empty for none.
    property string titleIdentifier
    property string captionIdentifier

    signal leadingPressed()
    signal dismissRequested()

    readonly property bool hasLeading: leading.identifier !== undefined
    readonly property bool hasChip: stepChip.text !== undefined
    // Beside no button the text stands in by 4 and down by 4; beside one, flush and down by 2.
    readonly property real textLeading: hasLeading ? 0 : 4
    readonly property real textTop: hasLeading ? 2 : 4
    readonly property real textX: 16 + (hasLeading ? leadingButton.width + 4 : 0) + textLeading

    implicitWidth: 390
    implicitHeight: 6 + Math.max(44, textColumn.height + textTop, hasChip ? chip.height + 12 : 0)

    VelmorButton {
        id: leadingButton

        visible: heading.hasLeading
        objectName: heading.leading.identifier ?? ""
        accessibleName: heading.leading.label ?? ""
        x: 16
        y: 6
        implicitWidth: 44
        implicitHeight: 44
        focusRadius: 22
        contentItem: Item {
            VelmorSymbol {
                anchors.centerIn: parent
                name: heading.leading.systemImage ?? ""
                color: VelmorSemanticColor.text
                width: 20 * VelmorType.textScale
                height: width
            }
        }
        background: Item {}
        onClicked: {
            heading.leadingPressed();
            heading.dismissRequested();
        }
    }

    Column {
        id: textColumn

        x: heading.textX
        y: 6 + heading.textTop
        width: Math.max(0, heading.width - 16 - x - (heading.hasChip ? chip.width + 4 : 0))
        spacing: 2

        VelmorText {
            objectName: heading.titleIdentifier
            width: textColumn.width
            text: heading.title
            textStyle: VelmorTextStyle.sheetTitle
            color: VelmorSemanticColor.text
            wrapMode: Text.Wrap
        }
        VelmorText {
            objectName: heading.captionIdentifier
            width: textColumn.width
            text: heading.caption
            textStyle: VelmorTextStyle.monoCaption
            color: VelmorSemanticColor.muted
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: chip

        visible: heading.hasChip
        objectName: "onboarding.step"
        x: heading.width - 16 - width
        y: 6 + 12
        width: chipText.implicitWidth + 16
        height: chipText.implicitHeight + 6

        Accessible.role: Accessible.StaticText
        Accessible.name: heading.stepChip.label ?? ""

        ContinuousRectangle {
            anchors.fill: parent
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.chip
        }
        VelmorText {
            id: chipText

            anchors.centerIn: parent
            text: heading.stepChip.text ?? ""
            textStyle: VelmorTextStyle.monoSmall
            color: VelmorSemanticColor.muted
            Accessible.ignored: true
        }
    }
}

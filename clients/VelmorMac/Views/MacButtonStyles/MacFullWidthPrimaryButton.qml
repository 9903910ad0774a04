import QtQuick
import QtQuick.Layouts
import DuviduDesign

// The screen's main action: an accent pill as wide as the screen. A screen may give it a spoken
// label longer than its short title.
MacPillButtonStyle {
    required property string title
    required property string identifier
    property string accessibilityLabelOverride

    text: title
    objectName: identifier
    accessibleName: accessibilityLabelOverride.length > 0 ? accessibilityLabelOverride : title
    fill: VelmorSemanticColor.accent
    foreground: VelmorSemanticColor.onAccent
    Layout.fillWidth: true
}

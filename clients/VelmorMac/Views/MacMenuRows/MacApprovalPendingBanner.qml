import QtQuick
import DuviduDesign

// The service waits for the user's approval in Login Items.
MacServiceBanner {
    signal openLoginItemsSettings

    objectName: "mac.menu.approvalPendingBanner"
    soft: VelmorSemanticColor.emberSoft
    strong: VelmorSemanticColor.ember
    glyph: "clock"
    title: qsTr("Run in the background")
    subtitle: qsTr("waiting for your approval in Login Items")
    buttonTitle: qsTr("Open Login Items Settings")
    buttonIdentifier: "mac.menu.openLoginItems"
    footnote: qsTr("checked again each time you open this menu")
    onActivated: openLoginItemsSettings()
}

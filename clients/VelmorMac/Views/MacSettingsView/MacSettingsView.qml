pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// The settings screen: the logins with their menu-bar switches, the hooks of each agent profile,
// and the state of this Mac. The header stays put; the sections below it scroll once the screen
// reaches its tallest.
Item {
    id: settings

    required property MacSettingsPresenter presenter
    // The single values, each of which tells only of its own changes.
    readonly property var screen: presenter.screen

    implicitWidth: 340
    implicitHeight: Math.min(header.implicitHeight + 36 + sections.implicitHeight + 16,
                             presenter.maximumHeight)

    Item {
        id: header

        x: 16
        y: 16
        width: 308
        implicitHeight: back.implicitHeight

        MacNavBackButton {
            id: back

            // As wide as its content; the rest of the header is free space.
            width: Math.min(implicitWidth, parent.width)
            accessibilityTitle: qsTr("Settings")
            spacing: 12
            titleRow: VelmorText {
                text: qsTr("Settings")
                textStyle: VelmorTextStyle.macNavTitle
                elide: Text.ElideRight
            }
            subtitleRow: MacHostLine {
                hostName: settings.screen.hostName
                suffix: settings.screen.hostSuffix
            }
            onBack: settings.presenter.back()
        }
    }

    MacScrollArea {
        id: scroll

        objectName: "scroll"
        accessibleName: qsTr("Settings")
        y: header.y + header.height + 20
        width: settings.width
        height: settings.height - y
        contentHeight: sections.implicitHeight + 16

        ColumnLayout {
            id: sections

            x: 16
            width: 308
            spacing: 20

            // HARNESSES
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                MacSectionLabel {
                    title: qsTr("HARNESSES")
                    trailing: settings.screen.harnessesTrailing
                    contentInset: 10
                }
                MacMenuCard {
                    // A change keeps every row whose login stays, with its focus and hover.
                    Repeater {
                        model: settings.presenter.harnesses

                        ColumnLayout {
                            id: harnessEntry

                            required property var row
                            required property int index

                            spacing: 0
                            Layout.fillWidth: true

                            MacBoardRule {
                                visible: harnessEntry.index > 0
                            }
                            MacHarnessRow {
                                row: harnessEntry.row
                                onOpen: settings.presenter.openAccount(harnessEntry.index)
                                onToggled: shown => settings.presenter.toggleHarness(harnessEntry.row.loginId, shown)
                            }
                        }
                    }
                }
                VelmorText {
                    objectName: "harnessesNote"
                    text: qsTr("hidden harnesses keep running · menu and icon skip them")
                    textStyle: VelmorTextStyle.macFootnote
                    color: VelmorSemanticColor.muted2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }

            // HOOKS
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                MacSectionLabel {
                    title: qsTr("HOOKS")
                    contentInset: 10
                    actionTitle: settings.screen.installAllTitle
                    actionDisabled: settings.screen.installAllDisabled
                    onAction: settings.presenter.installAll()
                }
                MacMenuCard {
                    Repeater {
                        model: settings.presenter.hooks

                        ColumnLayout {
                            id: hookEntry

                            required property var row
                            required property int index

                            spacing: 0
                            Layout.fillWidth: true

                            MacBoardRule {
                                visible: hookEntry.index > 0
                            }
                            MacHookStatusRowView {
                                row: hookEntry.row
                                onSend: settings.presenter.installHook(hookEntry.row.rowId)
                            }
                        }
                    }
                }
            }

            // THIS MAC
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                MacSectionLabel {
                    title: qsTr("THIS MAC")
                    contentInset: 10
                }
                MacMenuCard {
                    Repeater {
                        model: settings.presenter.thisMac

                        ColumnLayout {
                            id: factEntry

                            required property var row
                            required property int index
                            readonly property bool leads: row.trailing === "chevron"

                            spacing: 0
                            Layout.fillWidth: true

                            MacBoardRule {
                                visible: factEntry.index > 0
                            }
                            MacThisMacRow {
                                visible: !factEntry.leads
                                row: factEntry.row
                            }
                            // The paired iPhones are listed on the main menu, so this row leads
                            // back there.
                            VelmorButton {
                                visible: factEntry.leads
                                objectName: visible ? "mac.settings.iPhone" : ""
                                accessibleName: factEntry.row.accessibleLabel
                                pressedScale: 1
                                focusRadius: 6
                                Layout.fillWidth: true
                                contentItem: MacThisMacRow {
                                    row: factEntry.row
                                    // The button tells the row.
                                    Accessible.ignored: true
                                }
                                background: Item {}
                                onClicked: settings.presenter.back()
                            }
                        }
                    }
                }
            }

            VelmorText {
                objectName: "footer"
                text: "Quit stops velmord on this Mac"
                textStyle: VelmorTextStyle.macFootnote
                color: VelmorSemanticColor.muted2
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 2
                Layout.rightMargin: 2
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// One AI-provider login: the header that leads back, whether it shows in the menu bar, its usage
// windows with the reading's source and age, and the agents that run under it. The header stays
// put; the rest scrolls once the screen is at its tallest, as the agents may be many.
Item {
    id: account

    required property MacAccountDetailPresenter presenter
    // The single values, each of which tells only of its own changes.
    readonly property var screen: presenter.screen

    implicitWidth: 340
    implicitHeight: Math.min(header.implicitHeight + 20 + column.implicitHeight + 32,
                             presenter.maximumHeight)

    // The header.
    MacNavBackButton {
        id: header

        x: 16
        y: 16
        width: Math.min(implicitWidth, 308)
        accessibilityTitle: account.screen.label
        spacing: 8
        accessory: EngineMarkIcon {
            look: account.screen.engineLook
            size: 18
            Accessible.ignored: true
        }
        titleRow: MacAccountTitleLine {
            label: account.screen.label
            planPill: account.screen.planPill
        }
        subtitleRow: account.screen.email.length > 0 ? emailLine : null

        MacHostLine {
            id: emailLine

            hostName: account.screen.email
        }
        onBack: account.presenter.back()
    }

    MacScrollArea {
        id: scroll

        objectName: "mac.account.scroll"
        accessibleName: account.screen.label
        y: header.y + header.height + 20
        width: account.width
        height: account.height - 16 - y
        contentHeight: column.implicitHeight

        ColumnLayout {
            id: column

            x: 16
            width: 308
            spacing: 20

            // Whether the login shows in the menu bar.
            MacMenuCard {
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.topMargin: 9
                    Layout.bottomMargin: 9

                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true

                        VelmorText {
                            text: qsTr("Show in menu bar")
                            textStyle: VelmorTextStyle.macRowTitle
                            Layout.fillWidth: true
                        }
                        VelmorText {
                            text: qsTr("hides menu and icon · Settings lists it")
                            textStyle: VelmorTextStyle.macFootnote
                            color: VelmorSemanticColor.muted
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                    MacSwitch {
                        objectName: "mac.account.showInMenuBar"
                        accessibleName: qsTr("Show in menu bar")
                        checked: account.screen.shownInMenuBar
                        onToggledTo: value => account.presenter.toggleMenuBar(value)
                    }
                }
            }

            // The usage windows.
            MacMenuCard {
                ColumnLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    Layout.margins: 14

                    // A status keeps every window that stays, and an agent's row likewise below.
                    Repeater {
                        model: account.presenter.windows

                        MacAccountWindowRow {
                            required property var row

                            window: row
                        }
                    }
                    MacBoardRule {}
                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true

                        VelmorText {
                            text: account.screen.sourceLine
                            textStyle: VelmorTextStyle.macDetail
                            color: VelmorSemanticColor.muted
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        VelmorText {
                            visible: account.screen.ageCopy.length > 0
                            text: account.screen.ageCopy
                            textStyle: VelmorTextStyle.macDetail
                            color: VelmorSemanticColor.muted
                        }
                    }
                }
            }

            // The agents that run under the login.
            ColumnLayout {
                visible: account.screen.hasAgents
                spacing: 0
                Layout.fillWidth: true

                MacSectionLabel {
                    title: account.screen.agentsTitle
                    contentInset: 12
                }
                MacMenuCard {
                    Repeater {
                        model: account.presenter.agents

                        ColumnLayout {
                            id: agentEntry

                            required property var row
                            required property int index

                            spacing: 0
                            Layout.fillWidth: true

                            MacBoardRule {
                                visible: agentEntry.index > 0
                            }
                            MacAgentRowView {
                                agent: agentEntry.row
                            }
                        }
                    }
                }
            }
        }
    }
}

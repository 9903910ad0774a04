pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// Making this Mac ready: moving the application into Applications, allowing the service in Login
// Items, then the checklist whose current step carries its action. The presenter decides every
// text; a service that was turned off shows nothing here.
Item {
    id: view

    required property MacSetupPresenter presenter

    component SetupHeader: RowLayout {
        id: header

        required property string title
        required property string hostName
        required property string suffix

        spacing: 12

        MacAppMarkTile {}
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            VelmorText {
                text: header.title
                textStyle: VelmorTextStyle.macNavTitle
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            MacHostLine {
                hostName: header.hostName
                suffix: header.suffix
                Layout.fillWidth: true
            }
        }
        MacDotChip {
            label: qsTr("setup")
            fill: VelmorSemanticColor.emberSoft
            tone: VelmorSemanticColor.ember
            identifier: "mac.setup.statusChip"
            // The spacer between them is at least 8 long.
            Layout.leftMargin: 8
        }
    }

    component SetupNotice: RowLayout {
        id: notice

        required property string title
        required property string detail
        required property string icon

        spacing: 12

        ContinuousRectangle {
            implicitWidth: 22
            implicitHeight: 22
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.emberSoft

            VelmorSymbol {
                anchors.centerIn: parent
                width: 12
                height: 12
                name: notice.icon
                color: VelmorSemanticColor.text
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            VelmorText {
                text: notice.title
                textStyle: VelmorTextStyle.macRowTitle
                Layout.fillWidth: true
            }
            VelmorText {
                text: notice.detail
                textStyle: VelmorTextStyle.macDetail
                color: VelmorSemanticColor.ember
                Layout.fillWidth: true
            }
        }
    }

    component Footnote: VelmorText {
        textStyle: VelmorTextStyle.macFootnote
        color: VelmorSemanticColor.muted2
        Layout.fillWidth: true
    }

    // A card whose content lies `padding` inside its edge.
    component Card: Item {
        id: card

        default property alias content: inner.data
        property real padding: 0
        property alias spacing: inner.spacing

        implicitHeight: inner.implicitHeight + 2 * padding
        Layout.fillWidth: true

        MacBoardCard {
            anchors.fill: parent
            radius: 14
        }
        ColumnLayout {
            id: inner

            x: card.padding
            y: card.padding
            width: card.width - 2 * card.padding
            spacing: 0
        }
    }

    // The single values, each of which tells only of its own changes.
    readonly property var screen: presenter.screen
    readonly property string section: screen.section

    // A service that was turned off shows nothing; the main menu tells of it.
    readonly property bool shows: section !== "serviceTurnedOff"

    implicitWidth: 340
    implicitHeight: shows ? Math.min(header.implicitHeight + 12 + middle.implicitHeight + 32,
                                     presenter.maximumHeight)
                          : 32

    // The header stays put; the checklist below it scrolls once the screen is at its tallest.
    SetupHeader {
        id: header

        visible: view.shows
        x: 16
        y: 16
        width: 308
        title: view.screen.title
        hostName: view.screen.hostName
        suffix: view.screen.suffix
    }

    MacScrollArea {
        id: scroll

        objectName: "mac.setup.scroll"
        accessibleName: view.screen.title
        visible: view.shows
        y: header.y + header.height + 12
        width: view.width
        height: Math.max(0, view.height - 16 - y)
        contentHeight: middle.implicitHeight

        ColumnLayout {
            id: middle

            x: 16
            width: 308
            spacing: 12

            Card {
                visible: view.section === "moveToApplications"
                padding: 14
                spacing: 12

                SetupNotice {
                    title: qsTr("Runs from Applications only")
                    detail: qsTr("macOS opened a temporary copy")
                    icon: "exclamationmark"
                    Layout.fillWidth: true
                }
                MacCodeBlock {
                    text: "/Applications/Velmor.app"
                }
                MacFullWidthPrimaryButton {
                    title: qsTr("Show Velmor in Finder")
                    identifier: "mac.setup.showInFinder"
                    onClicked: view.presenter.showInFinder()
                }
                Footnote {
                    text: qsTr("drag it into Applications, then open it from there")
                }
            }

            Card {
                visible: view.section === "allowInLoginItems"
                padding: 14

                // The two fixed steps, and between them what the first asks for.
                Repeater {
                    model: view.section === "allowInLoginItems" ? view.presenter.steps : 0

                    ColumnLayout {
                        id: waiting

                        required property var row
                        required property int index

                        spacing: 0
                        Layout.fillWidth: true

                        MacSetupStepRow {
                            number: waiting.row.number
                            title: waiting.row.title
                            detail: waiting.row.detail
                            detailWraps: waiting.row.detailWraps
                            stepState: waiting.row.state
                            accessibilityLabel: waiting.row.accessibilityLabel
                            identifier: waiting.row.identifier
                        }
                        // What the first step asks for, made below it alone.
                        Repeater {
                            model: waiting.index === 0 ? 1 : 0

                            ColumnLayout {
                                spacing: 0
                                Layout.fillWidth: true

                                MacCodeBlock {
                                    text: qsTr("General › Login Items › Velmor")
                                }
                                MacFullWidthPrimaryButton {
                                    title: view.screen.registrationTitle
                                    identifier: "mac.setup.openLoginItems"
                                    enabled: !view.screen.isRegistering
                                    Layout.topMargin: 8
                                    Layout.bottomMargin: 8
                                    onClicked: view.presenter.openLoginItemsSettings()
                                }
                                MacServiceRegistrationFailureRow {
                                    visible: view.screen.registrationFailure.length > 0
                                    message: view.screen.registrationFailure
                                }
                                Footnote {
                                    text: qsTr("checked again each time you open this menu")
                                }
                                MacBoardRule {
                                    Layout.topMargin: 8
                                    Layout.bottomMargin: 8
                                }
                            }
                        }
                    }
                }
            }

            Card {
                visible: view.section === "setup"

                // A change keeps every step that stays, with the focus on its action.
                Repeater {
                    model: view.section === "setup" ? view.presenter.steps : 0

                    ColumnLayout {
                        id: group

                        required property var row

                        spacing: 0
                        Layout.fillWidth: true

                        MacSetupStepRow {
                            number: group.row.number
                            title: group.row.title
                            detail: group.row.detail
                            detailWraps: group.row.detailWraps
                            stepState: group.row.state
                            accessibilityLabel: group.row.accessibilityLabel
                            identifier: group.row.identifier
                        }

                        // Allowing the service in the background.
                        MacFullWidthPrimaryButton {
                            visible: group.row.action === "registration"
                            title: view.screen.registrationTitle
                            identifier: "mac.setup.openLoginItems"
                            enabled: !view.screen.isRegistering
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 8
                            onClicked: view.presenter.openLoginItemsSettings()
                        }
                        MacServiceRegistrationFailureRow {
                            visible: group.row.action === "registration"
                                     && view.screen.registrationFailure.length > 0
                            message: view.screen.registrationFailure
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 8
                        }

                        MacTamloGuidanceView {
                            visible: group.row.action === "tamloGuidance"
                            command: view.screen.tamloCommand
                            outcomeMessage: view.screen.tamloOutcome
                            hasOutcome: view.screen.hasTamloOutcome
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 8
                            onInstallTamlo: view.presenter.installTamlo()
                            onCopyCommand: view.presenter.copyTamloCommand()
                        }

                        MacFullWidthPrimaryButton {
                            visible: group.row.action === "pair"
                            title: qsTr("Pair an iPhone")
                            identifier: "mac.setup.pairAnIPhone"
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 8
                            onClicked: view.presenter.pair()
                        }

                        MacBoardRule {
                            visible: group.row.ruleBelow
                        }
                    }
                }
            }

            MacUpdateRow {
                visible: view.section === "setup" && view.screen.hasUpdateBanner
                message: view.screen.updateBanner
                currentVersion: view.screen.currentVersion
                onGetUpdate: view.presenter.getUpdate()
            }
        }
    }
}

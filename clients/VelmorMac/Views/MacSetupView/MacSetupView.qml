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

    readonly property string section: presenter.section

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
        title: view.presenter.title
        hostName: view.presenter.hostName
        suffix: view.presenter.suffix
    }

    MacScrollArea {
        id: scroll

        objectName: "mac.setup.scroll"
        accessibleName: view.presenter.title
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

                MacSetupStepRow {
                    readonly property var step: view.presenter.steps[0] ?? {}

                    number: step.number ?? ""
                    title: step.title ?? ""
                    detail: step.detail ?? ""
                    detailWraps: step.detailWraps ?? false
                    stepState: step.state ?? ""
                    accessibilityLabel: step.accessibilityLabel ?? ""
                    identifier: step.identifier ?? ""
                }
                MacCodeBlock {
                    text: qsTr("General › Login Items › Velmor")
                }
                MacFullWidthPrimaryButton {
                    title: view.presenter.registrationTitle
                    identifier: "mac.setup.openLoginItems"
                    enabled: !view.presenter.isRegistering
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    onClicked: view.presenter.openLoginItemsSettings()
                }
                MacServiceRegistrationFailureRow {
                    visible: view.presenter.registrationFailure.length > 0
                    message: view.presenter.registrationFailure
                }
                Footnote {
                    text: qsTr("checked again each time you open this menu")
                }
                MacBoardRule {
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                }
                MacSetupStepRow {
                    readonly property var step: view.presenter.steps[1] ?? {}

                    number: step.number ?? ""
                    title: step.title ?? ""
                    detail: step.detail ?? ""
                    detailWraps: step.detailWraps ?? false
                    stepState: step.state ?? ""
                    accessibilityLabel: step.accessibilityLabel ?? ""
                    identifier: step.identifier ?? ""
                }
            }

            Card {
                visible: view.section === "setup"

                Repeater {
                    model: view.section === "setup" ? view.presenter.steps : []

                    ColumnLayout {
                        id: group

                        required property var modelData

                        spacing: 0
                        Layout.fillWidth: true

                        MacSetupStepRow {
                            number: group.modelData.number
                            title: group.modelData.title
                            detail: group.modelData.detail
                            detailWraps: group.modelData.detailWraps
                            stepState: group.modelData.state
                            accessibilityLabel: group.modelData.accessibilityLabel
                            identifier: group.modelData.identifier
                        }

                        // Allowing the service in the background.
                        MacFullWidthPrimaryButton {
                            visible: group.modelData.action === "registration"
                            title: view.presenter.registrationTitle
                            identifier: "mac.setup.openLoginItems"
                            enabled: !view.presenter.isRegistering
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 8
                            onClicked: view.presenter.openLoginItemsSettings()
                        }
                        MacServiceRegistrationFailureRow {
                            visible: group.modelData.action === "registration"
                                     && view.presenter.registrationFailure.length > 0
                            message: view.presenter.registrationFailure
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 8
                        }

                        MacTamloGuidanceView {
                            visible: group.modelData.action === "tamloGuidance"
                            command: view.presenter.tamloCommand
                            outcomeMessage: view.presenter.tamloOutcome
                            hasOutcome: view.presenter.hasTamloOutcome
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 8
                            onInstallTamlo: view.presenter.installTamlo()
                            onCopyCommand: view.presenter.copyTamloCommand()
                        }

                        MacFullWidthPrimaryButton {
                            visible: group.modelData.action === "pair"
                            title: qsTr("Pair an iPhone")
                            identifier: "mac.setup.pairAnIPhone"
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.bottomMargin: 8
                            onClicked: view.presenter.pair()
                        }

                        MacBoardRule {
                            visible: group.modelData.ruleBelow
                        }
                    }
                }
            }

            MacUpdateRow {
                visible: view.section === "setup" && view.presenter.hasUpdateBanner
                message: view.presenter.updateBanner
                currentVersion: view.presenter.currentVersion
                onGetUpdate: view.presenter.getUpdate()
            }
        }
    }
}

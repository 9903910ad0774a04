pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// The popover's main screen: the header, the banners, usage, paired iPhones, this Mac's health,
// an update offer and the footer. It shows what its presenter gives and reports every tap to it.
// The header and the footer stay put; what lies between scrolls once the screen is at its tallest.
Item {
    id: menu

    required property MacMenuPresenter presenter
    // The single values, each of which tells only of its own changes.
    readonly property var screen: presenter.screen

    implicitWidth: 340
    implicitHeight: Math.min(header.implicitHeight + 20 + middle.implicitHeight + 20
                             + footer.implicitHeight + 32, presenter.maximumHeight)

    // The header.
    RowLayout {
        id: header

        x: 16
        y: 16
        width: 308
        spacing: 12

        MacAppMarkTile {}
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.minimumWidth: 0

            VelmorText {
                text: qsTr("Velmor")
                textStyle: VelmorTextStyle.macNavTitle
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            MacHostLine {
                hostName: menu.screen.hostName
                Layout.fillWidth: true
            }
        }
        MacDotChip {
            identifier: "mac.menu.daemonStatus"
            label: menu.screen.serviceStopped ? qsTr("stopped") : qsTr("running")
            fill: menu.screen.serviceStopped ? VelmorSemanticColor.redSoft : VelmorSemanticColor.greenSoft
            tone: menu.screen.serviceStopped ? VelmorSemanticColor.red : VelmorSemanticColor.green
            accessibleName: menu.screen.serviceStopped ? qsTr("duvidud stopped") : qsTr("duvidud running")
            // The spacer between keeps at least 8 besides the stack's spacing.
            Layout.leftMargin: 8 + 12
        }
    }

    MacScrollArea {
        id: scroll

        objectName: "mac.menu.scroll"
        accessibleName: qsTr("Velmor")
        y: header.y + header.height + 20
        width: menu.width
        height: footer.y - 20 - y
        contentHeight: middle.implicitHeight

        ColumnLayout {
            id: middle

            x: 16
            width: 308
            spacing: 20

            // The banners are made only while they show, which is seldom.
            Repeater {
                model: menu.screen.showsFailureBanner ? 1 : 0

                MacReplacementFailureBanner {
                    failureLine: menu.screen.replacementFailureLine
                    onDismiss: menu.presenter.dismissReplacementFailure()
                }
            }
            Repeater {
                model: menu.screen.showsTurnedOffBanner ? 1 : 0

                MacServiceTurnedOffBanner {
                    onTurnBackOn: menu.presenter.turnBackOn()
                }
            }
            Repeater {
                model: menu.screen.showsApprovalBanner ? 1 : 0

                MacApprovalPendingBanner {
                    onOpenLoginItemsSettings: menu.presenter.approveLoginItems()
                }
            }

            // Usage.
            ColumnLayout {
                visible: menu.screen.usage !== "none"
                spacing: 0
                Layout.fillWidth: true

                MacSectionLabel {
                    title: qsTr("Usage · this Mac")
                    trailing: menu.screen.usage === "logins" ? menu.screen.usageAge : ""
                    contentInset: 10
                }
                MacMenuCard {
                    objectName: menu.screen.usage === "checking" ? "mac.menu.usage.checking" : ""

                    VelmorText {
                        visible: menu.screen.usage === "checking"
                        text: qsTr("checking…")
                        textStyle: VelmorTextStyle.macDetail
                        color: VelmorSemanticColor.muted
                        Layout.fillWidth: true
                        Layout.margins: 14
                    }
                    // A status keeps every row whose login stays, with its focus and hover.
                    Repeater {
                        model: menu.presenter.usageRows

                        ColumnLayout {
                            id: usageEntry

                            required property var row
                            required property int index

                            spacing: 0
                            Layout.fillWidth: true

                            MacBoardRule {
                                visible: usageEntry.index > 0
                            }
                            MacUsageRow {
                                row: usageEntry.row
                                onClicked: menu.presenter.openAccount(usageEntry.index)
                            }
                        }
                    }
                }
            }

            // Paired iPhones.
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                MacSectionLabel {
                    title: qsTr("iPhone")
                    trailing: menu.screen.pairedCount
                    contentInset: 10
                }
                MacMenuCard {
                    Repeater {
                        model: menu.presenter.deviceRows

                        ColumnLayout {
                            id: deviceEntry

                            required property var row
                            required property int index

                            spacing: 0
                            Layout.fillWidth: true

                            MacBoardRule {
                                visible: deviceEntry.index > 0
                            }
                            MacPairedDeviceRow {
                                row: deviceEntry.row
                                newPhoneDescription: menu.screen.newPhoneFocus === "device"
                                                     && menu.screen.newPhoneId === deviceEntry.row.deviceId
                                                     ? menu.screen.newPhoneDescription : ""
                                onRevoke: menu.presenter.revoke(deviceEntry.row.deviceId)
                                onRevokeLostFocus: menu.presenter.deviceLostFocus(deviceEntry.row.deviceId)
                            }
                        }
                    }
                    MacBoardRule {
                        visible: menu.screen.hasDevices
                    }
                    MacMenuEntryButton {
                        // Tells of a phone just paired until the menu lists it, as its row does then.
                        readonly property bool tellsOfNewPhone: menu.screen.newPhoneFocus === "pairEntry"

                        function takeFocusIfTelling() {
                            if (tellsOfNewPhone)
                                forceActiveFocus(Qt.TabFocusReason);
                        }

                        objectName: "mac.menu.pairAnIPhone"
                        symbol: "qrcode"
                        text: qsTr("Pair an iPhone…")
                        accessibleName: qsTr("Pair an iPhone")
                        Accessible.description: tellsOfNewPhone ? menu.screen.newPhoneDescription : ""
                        onClicked: menu.presenter.pair()
                        onTellsOfNewPhoneChanged: takeFocusIfTelling()
                        Component.onCompleted: takeFocusIfTelling()
                        onActiveFocusChanged: {
                            if (!activeFocus)
                                menu.presenter.pairEntryLostFocus();
                        }
                    }
                }
            }

            // This Mac.
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                MacSectionLabel {
                    title: qsTr("This Mac")
                    contentInset: 10
                }
                MacMenuCard {
                    Repeater {
                        model: menu.presenter.healthRows

                        ColumnLayout {
                            id: healthEntry

                            required property var row
                            required property int index

                            spacing: 0
                            Layout.fillWidth: true

                            MacBoardRule {
                                visible: healthEntry.index > 0
                            }
                            MacHealthRow {
                                row: healthEntry.row
                            }
                        }
                    }
                    MacBoardRule {
                        visible: menu.screen.showsRemoveRow
                    }
                    MacRemoveRow {
                        visible: menu.screen.showsRemoveRow
                        labelTone: VelmorSemanticColor.muted
                        onClicked: menu.presenter.openRemove()
                    }
                }
            }

            MacUpdateRow {
                visible: menu.screen.showsUpdateRow
                message: menu.screen.updateMessage
                currentVersion: menu.screen.currentVersion
                onGetUpdate: menu.presenter.getUpdate()
            }
        }
    }

    // The footer.
    RowLayout {
        id: footer

        x: 18
        y: menu.height - 16 - height
        width: 304
        spacing: 8

        VelmorText {
            text: qsTr("Quit stops velmord on this Mac")
            textStyle: VelmorTextStyle.macFootnote
            color: VelmorSemanticColor.muted2
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        VelmorButton {
            objectName: "mac.menu.openSettings"
            accessibleName: qsTr("Settings")
            pressedScale: 1
            implicitWidth: 26
            implicitHeight: 26
            contentItem: Item {
                VelmorSymbol {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    name: "gearshape"
                    color: VelmorSemanticColor.muted
                }
            }
            background: ContinuousRectangle {
                radius: VelmorShape.capsule
                color: VelmorSemanticColor.tint
            }
            onClicked: menu.presenter.openSettings()
        }
        VelmorButton {
            id: quit

            objectName: "mac.menu.quit"
            text: qsTr("Quit Velmor")
            pressedScale: 1
            leftPadding: 12
            rightPadding: 12
            implicitHeight: 26
            contentItem: VelmorText {
                text: quit.text
                textStyle: VelmorTextStyle.macChipLabel
                color: VelmorSemanticColor.text2
                horizontalAlignment: Text.AlignHCenter
                Accessible.ignored: true
            }
            background: ContinuousRectangle {
                radius: VelmorShape.capsule
                color: VelmorSemanticColor.tint
            }
            onClicked: menu.presenter.quit()
        }
    }
}

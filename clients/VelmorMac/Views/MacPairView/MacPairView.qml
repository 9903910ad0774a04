import QtQuick
import QtQuick.Layouts
import DuviduDesign
import VelmorMacViews

// The Mac's half of pairing an iPhone: the offer's code while the phone has not scanned it, the
// words to compare once it has, and why the offer ended. The presenter decides every text.
// Fingerprints and words wrap as far as they need and are never cut short: their line limit is
// beyond any text's.
Item {
    id: view

    required property MacPairPresenter presenter
    // The values, each of which tells only of its own changes.
    readonly property var screen: presenter.screen

    // Turns while the offer is on its way; still when motion is held or nothing shows.
    component Spinner: Item {
        implicitWidth: 280
        implicitHeight: 280

        VelmorSymbol {
            id: dots

            anchors.centerIn: parent
            width: 24
            height: 24
            name: "circle.dotted"
            color: VelmorSemanticColor.muted

            RotationAnimation on rotation {
                from: 0
                to: 360
                duration: 1200
                loops: Animation.Infinite
                running: !VelmorMotion.reduceMotion && !VelmorMotion.lowPowerMode && dots.visible
                         && dots.Window.window !== null && dots.Window.window.visible
            }
        }
    }

    component FingerprintRow: Column {
        id: row

        required property string label
        // This Mac's row names its host, even an empty one; the phone's row has no host line.
        property bool showsHostLine: false
        property string hostName
        required property string fingerprint
        required property string accessibilityLabel

        spacing: 0
        Accessible.role: Accessible.StaticText
        Accessible.name: accessibilityLabel
        Accessible.ignored: !visible

        MacHostLine {
            width: row.width
            visible: row.showsHostLine
            prefix: row.label + " · "
            hostName: row.hostName
            Accessible.ignored: true
        }
        VelmorText {
            width: row.width
            visible: !row.showsHostLine
            text: row.label
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor.muted
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        VelmorText {
            width: row.width
            text: row.fingerprint
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor.text
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 1000000
            Accessible.ignored: true
        }
    }

    // What lies between the header and the phase's actions scrolls once the screen is at its
    // tallest, so that the actions stay in sight. The QR tile keeps its size and is scrolled, not
    // shrunk, so that a camera still reads it.
    readonly property bool hasMiddle: screen.layout === "idle" || screen.layout === "waiting"
                                      || screen.layout === "confirm"
    readonly property bool hasActions: screen.layout !== "idle" && screen.layout !== "paired"

    implicitWidth: 340
    implicitHeight: Math.min(header.implicitHeight + (hasMiddle ? 20 + middle.implicitHeight : 0)
                             + (hasActions ? 12 + actions.implicitHeight : 0) + 32,
                             presenter.maximumHeight)

    // When the pairing ends, its outcome takes the focus, so that a screen reader tells it: the
    // header's back button names it. Its ring shows a keyboard user where the focus went.
    Connections {
        target: view.presenter
        function onOutcomeShown() { back.forceActiveFocus(Qt.TabFocusReason); }
    }

    // The header of every phase.
    RowLayout {
        id: header

        x: 16
        y: 16
        width: 308
        spacing: 8

        MacNavBackButton {
            id: back

            accessibilityTitle: view.screen.spokenTitle
            spacing: 8
            titleRow: VelmorText {
                text: view.screen.title
                textStyle: VelmorTextStyle.macNavTitle
            }
            subtitleRow: VelmorText {
                text: view.screen.subtitle
                textStyle: VelmorTextStyle.macHostLine
                color: VelmorSemanticColor.muted
                elide: Text.ElideMiddle
            }
            Layout.fillWidth: true
            onBack: view.presenter.back()
        }
        ContinuousRectangle {
            visible: view.screen.step.length > 0
            // The spacer between the back button and the chip is at least 8 long.
            Layout.leftMargin: 8
            implicitWidth: stepText.implicitWidth + 14
            implicitHeight: 18
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.chip

            VelmorText {
                id: stepText

                anchors.centerIn: parent
                text: view.screen.step
                textStyle: VelmorTextStyle.macDetail
                color: VelmorSemanticColor.muted
            }
        }
    }

    MacScrollArea {
        id: scroll

        objectName: "mac.pair.scroll"
        accessibleName: view.screen.title
        visible: view.hasMiddle
        y: header.y + header.height + 20
        width: view.width
        height: Math.max(0, (view.hasActions ? actions.y - 12 : view.height - 16) - y)
        contentHeight: middle.implicitHeight

        ColumnLayout {
            id: middle

            x: 16
            width: 308
            spacing: 12

            Spinner {
                visible: view.screen.layout === "idle"
                Layout.alignment: Qt.AlignHCenter
            }

            // The offer, waiting for a phone.
            ColumnLayout {
                visible: view.screen.layout === "waiting"
                spacing: 12
                Layout.fillWidth: true

                MacPairQRView {
                    payload: view.screen.qrPayload
                    Layout.alignment: Qt.AlignHCenter
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTr("QR code to pair an iPhone")
                    Accessible.ignored: !visible
                }
                MacPairCountdown {
                    visible: view.screen.hasCountdown
                    time: view.screen.countdownTime
                    fraction: view.screen.countdownFraction
                    Layout.fillWidth: true
                }
                Item {
                    implicitHeight: 32
                    Layout.fillWidth: true

                    // The outline is the inner half of a 1-point stroke, as the clip to the capsule
                    // leaves it.
                    ContinuousRectangle {
                        anchors.fill: parent
                        radius: VelmorShape.capsule
                        color: MacBoardRawColor.manualCodePill
                        borderColor: VelmorSemanticColor.line
                        borderWidth: 0.5
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 8
                        spacing: 8

                        // The hint and the code read as the one line they show, the code whole.
                        VelmorText {
                            text: qsTr("or type")
                            textStyle: VelmorTextStyle.macCaption
                            color: VelmorSemanticColor.muted
                            Accessible.name: text + " " + code.text
                        }
                        VelmorText {
                            id: code

                            text: view.screen.manualCode
                            textStyle: VelmorTextStyle.macManualCode
                            color: VelmorSemanticColor.text
                            minimumScale: 0.7
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                            Layout.maximumWidth: implicitWidth
                            Accessible.ignored: true
                        }
                        // The spacer: with the row's spacing it keeps the code 16 from the button.
                        Item {
                            Layout.fillWidth: true
                        }
                        VelmorButton {
                            id: copyCode

                            accessibleName: qsTr("Copy pairing code")
                            pressedScale: 1
                            implicitWidth: 22
                            implicitHeight: 22
                            contentItem: Item {
                                VelmorSymbol {
                                    anchors.centerIn: parent
                                    width: 12
                                    height: 12
                                    name: "doc.on.doc"
                                    color: VelmorSemanticColor.text
                                }
                            }
                            background: ContinuousRectangle {
                                radius: VelmorShape.capsule
                                color: VelmorSemanticColor.chip
                            }
                            onClicked: view.presenter.copyManualCode()
                        }
                    }
                }
                MacPairFlowRow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                }
            }

            // A phone has answered: the words to compare, both fingerprints and this Mac's approval.
            ColumnLayout {
                visible: view.screen.layout === "confirm"
                spacing: 12
                Layout.fillWidth: true

                Item {
                    implicitHeight: words.implicitHeight + 32
                    Layout.fillWidth: true

                    MacBoardCard {
                        anchors.fill: parent
                        radius: 16
                    }
                    Column {
                        id: words

                        x: 14
                        y: 16
                        width: parent.width - 28
                        spacing: 12

                        VelmorText {
                            objectName: "mac.pair.sasWords"
                            width: parent.width
                            text: view.screen.sasWords
                            textStyle: VelmorTextStyle.monoLarge
                            wrapMode: Text.Wrap
                            maximumLineCount: 1000000
                        }
                        VelmorText {
                            width: parent.width
                            text: qsTr("pairing words · not secret · compare on iPhone")
                            textStyle: VelmorTextStyle.macDetail
                            color: VelmorSemanticColor.muted
                            wrapMode: Text.Wrap
                            maximumLineCount: 1000000
                        }
                        Item {
                            width: parent.width
                            implicitHeight: prints.implicitHeight + 20

                            ContinuousRectangle {
                                anchors.fill: parent
                                radius: 12
                                color: VelmorSemanticColor.code
                            }
                            Column {
                                id: prints

                                x: 12
                                y: 10
                                width: parent.width - 24
                                spacing: 8

                                FingerprintRow {
                                    width: parent.width
                                    label: qsTr("this Mac")
                                    showsHostLine: true
                                    hostName: view.screen.hostName
                                    fingerprint: view.screen.hostFingerprint
                                    accessibilityLabel: view.screen.hostFingerprintLabel
                                }
                                FingerprintRow {
                                    width: parent.width
                                    label: view.screen.deviceName
                                    fingerprint: view.screen.deviceFingerprint
                                    accessibilityLabel: view.screen.deviceFingerprintLabel
                                }
                            }
                        }
                    }
                }
                Item {
                    implicitHeight: note.implicitHeight + 24
                    Layout.fillWidth: true

                    MacBoardCard {
                        anchors.fill: parent
                        radius: 14
                    }
                    Row {
                        id: note

                        x: 14
                        y: 12
                        width: parent.width - 28
                        spacing: 12

                        VelmorSymbol {
                            width: 16
                            height: 16
                            name: "hand.point.up.left"
                            color: VelmorSemanticColor.text2
                        }
                        Column {
                            width: note.width - 16 - note.spacing
                            spacing: 2

                            VelmorText {
                                width: parent.width
                                text: qsTr("Confirm is this Mac's own approval")
                                textStyle: VelmorTextStyle.macSmallTitle
                                wrapMode: Text.Wrap
                                maximumLineCount: 1000000
                            }
                            VelmorText {
                                width: parent.width
                                text: qsTr("the same fresh human step as typing y after velmord pair; nothing pairs until you tap it")
                                textStyle: VelmorTextStyle.macDetail
                                color: VelmorSemanticColor.muted
                                wrapMode: Text.Wrap
                                maximumLineCount: 1000000
                            }
                        }
                    }
                }
            }
        }
    }

    // The phase's actions.
    ColumnLayout {
        id: actions

        visible: view.hasActions
        x: 16
        y: view.height - 16 - height
        width: 308
        spacing: 12

        MacPairFooterRow {
            visible: view.screen.layout === "waiting"
            Layout.fillWidth: true
            onCancel: view.presenter.cancel()
        }
        VelmorText {
            objectName: "mac.pair.confirmRefusal"
            visible: view.screen.layout === "confirm" && view.screen.confirmRefusal.length > 0
            text: view.screen.confirmRefusal
            textStyle: VelmorTextStyle.macDetail
            color: VelmorSemanticColor.red
            wrapMode: Text.Wrap
            maximumLineCount: 1000000
            Layout.fillWidth: true
        }
        RowLayout {
            visible: view.screen.layout === "confirm"
            spacing: 12
            Layout.fillWidth: true

            MacPillButtonStyle {
                objectName: "mac.pair.cancel"
                text: qsTr("Cancel")
                fill: VelmorSemanticColor.chip
                foreground: VelmorSemanticColor.text
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumHeight: 40
                onClicked: view.presenter.cancel()
            }
            MacPillButtonStyle {
                objectName: "mac.pair.confirm"
                text: qsTr("Confirm")
                fill: VelmorSemanticColor.accent
                foreground: VelmorSemanticColor.onAccent
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumHeight: 40
                onClicked: view.presenter.confirm()
            }
        }
        MacPillButtonStyle {
            visible: view.screen.layout === "ended"
            text: qsTr("Done")
            fill: VelmorSemanticColor.accent
            foreground: VelmorSemanticColor.onAccent
            onClicked: view.presenter.back()
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign
import VelmorKitViews

// The host set-up screen: choose the host's platform, install the service on it, start pairing
// from it, and what always holds.
Item {
    id: screen

    required property SetUpHostPresenter presenter

    readonly property var texts: presenter.texts

    objectName: "setUpHost"
    implicitWidth: 390
    implicitHeight: column.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        color: VelmorSemanticColor.ground
    }

    Column {
        id: column

        width: screen.width
        spacing: 16

        VelmorStepHeading {
            width: column.width
            title: screen.texts.title
            caption: screen.texts.caption
            stepChip: screen.texts.stepChip
            leading: screen.texts.leading
            titleIdentifier: "setUpHost.title"
            captionIdentifier: "setUpHost.caption"
            onDismissRequested: screen.presenter.close()
        }

        Row {
            id: platforms

            x: 16
            spacing: 8

            Repeater {
                model: screen.texts.platforms

                VelmorActionCapsule {
                    required property var modelData

                    readonly property bool chosen: modelData.id === screen.texts.platform

                    title: modelData.label
                    identifier: "setUpHost.platform." + modelData.id
                    minimumHeight: 36
                    leftPadding: 16
                    rightPadding: 16
                    fill: chosen ? VelmorSemanticColor.accent : VelmorSemanticColor.tint
                    foreground: chosen ? VelmorSemanticColor.onAccent : VelmorSemanticColor.text2
                    Accessible.selected: chosen
                    onClicked: screen.presenter.choosePlatform(modelData.id)
                }
            }
        }

        Column {
            x: 16
            width: column.width - 32
            spacing: 8

            VelmorSectionLabel {
                title: screen.texts.installLabel
                accessibleName: title
            }
            VelmorCodeBlock {
                width: parent.width
                presenter: screen.presenter.install
            }
            VelmorText {
                width: parent.width
                text: screen.texts.installCaption
                textStyle: VelmorTextStyle.monoCaption
                color: VelmorSemanticColor.muted
                wrapMode: Text.Wrap
            }
        }

        Column {
            x: 16
            width: column.width - 32
            spacing: 8

            VelmorSectionLabel {
                title: screen.texts.pairLabel
                accessibleName: title
            }
            VelmorCodeBlock {
                visible: screen.texts.pairIsCommand
                width: parent.width
                presenter: screen.presenter.pair
            }
            VelmorSecondaryCapsule {
                visible: !screen.texts.pairIsCommand
                width: parent.width
                title: screen.texts.pairCommand
                systemImage: "iphone"
                identifier: "setUpHost.pair.mac"
                onClicked: screen.presenter.startPairing()
            }
            VelmorText {
                width: parent.width
                text: screen.texts.pairCaption
                textStyle: VelmorTextStyle.monoCaption
                color: VelmorSemanticColor.muted
                wrapMode: Text.Wrap
            }
        }

        VelmorAssuranceCard {
            x: 16
            width: column.width - 32
            rows: screen.texts.assurances
            identifierPrefix: "setUpHost.alwaysTrue"
        }

        VelmorPrimaryCapsule {
            x: 16
            width: column.width - 32
            title: screen.texts.scanTitle
            systemImage: "qrcode.viewfinder"
            identifier: "setUpHost.scan"
            onClicked: screen.presenter.scan()
        }
    }
}

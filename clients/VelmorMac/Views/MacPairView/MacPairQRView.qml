import QtQuick
import DuviduDesign
import VelmorMacViews

// The pairing offer's QR code on its light tile, with the application's mark in a clear field at
// the centre and two soft glows behind. The glows reach 10 points beyond the tile and take no part
// in layout. Without a code the tile is blank and has no mark.
Item {
    id: view

    required property string payload

    readonly property color boneGlow: Qt.rgba(232 / 255, 227 / 255, 210 / 255, 0.2)
    readonly property color sageGlow: Qt.rgba(147 / 255, 187 / 255, 142 / 255, 31 / 255)

    implicitWidth: 280
    implicitHeight: 280

    Item {
        anchors.centerIn: parent
        width: 300
        height: 300

        MacPairQRGlow {
            anchors.fill: parent
            color: view.boneGlow
            ellipse: Qt.size(260, 260)
            blurRadius: 60
        }
        MacPairQRGlow {
            anchors.fill: parent
            color: view.sageGlow
            ellipse: Qt.size(180, 160)
            blurRadius: 50
        }
    }

    MacPairQRTile {
        id: tile

        anchors.fill: parent
        payload: view.payload
        lightColor: VelmorSemanticColor.accent
        darkColor: VelmorSemanticColor.onAccent
    }

    Item {
        id: centreMark

        anchors.centerIn: parent
        width: 45
        height: 45
        visible: tile.hasCode

        // A 1.5-point outline centred on the square's edge: a light square grown by half the
        // width, with the ground inset by the whole width over it. The ground's edge then lies
        // inside the outline, so only light blends into the light tile at the outer edge; a ground
        // fill under a border would show through the border's soft outer pixels as a dark fringe.
        ContinuousRectangle {
            anchors.fill: parent
            anchors.margins: -0.75
            radius: 12.75
            color: VelmorSemanticColor.accent

            ContinuousRectangle {
                anchors.fill: parent
                anchors.margins: 1.5
                radius: 11.25
                color: VelmorSemanticColor.ground
            }
        }
        // Nothing shows here when the application has no icon.
        MacAppImage {
            anchors.fill: parent
            anchors.margins: 7
            name: "AppIcon"
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import DuviduDesign

// A small pill that says the screen waits for something: a turning spinner, or a still dot while
// motion is held.
Item {
    id: pill

    required property string text
    // Empty for none.
    property string identifier

    readonly property bool held: hold.held

    objectName: identifier
    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 12
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    ContinuousRectangle {
        anchors.fill: parent
        radius: VelmorShape.capsule
        color: VelmorSemanticColor.chip
    }

    VelmorMotionHold {
        id: hold
    }

    Row {
        id: content

        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        // The still dot takes only its own 8 points; the spinner needs a little more room.
        Item {
            objectName: pill.held ? "waitPill.dot" : "waitPill.spinner"
            anchors.verticalCenter: parent.verticalCenter
            width: pill.held ? 8 : 16
            height: width

            ContinuousRectangle {
                visible: pill.held
                anchors.centerIn: parent
                width: 8
                height: 8
                radius: VelmorShape.capsule
                color: VelmorSemanticColor.accent
            }
            Item {
                id: spinner

                visible: !pill.held
                anchors.fill: parent

                Repeater {
                    model: 8

                    ContinuousRectangle {
                        required property int index

                        x: spinner.width / 2 - width / 2 + 6 * Math.sin(index * Math.PI / 4)
                        y: spinner.height / 2 - height / 2 - 6 * Math.cos(index * Math.PI / 4)
                        width: 3
                        height: 3
                        radius: VelmorShape.capsule
                        color: VelmorSemanticColor.accent
                        opacity: 0.25 + 0.75 * index / 7
                    }
                }

                NumberAnimation on rotation {
                    running: !pill.held
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                }
            }
        }
        VelmorText {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            textStyle: VelmorTextStyle.meta
            color: VelmorSemanticColor.text2
            Accessible.ignored: true
        }
    }
}

import QtQuick

// A small round dot in a state's colour, 8 points across and centred in whatever room it is
// given. It says nothing to assistive technologies; the view beside it names the state.
Item {
    id: stateDot

    required property color color

    implicitWidth: 8
    implicitHeight: 8
    Accessible.ignored: true

    Rectangle {
        anchors.centerIn: parent
        width: 8
        height: 8
        radius: 4
        color: stateDot.color
        antialiasing: true
        Accessible.ignored: true
    }
}

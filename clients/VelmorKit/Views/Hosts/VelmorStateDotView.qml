import QtQuick

// A small round dot in a state's colour. It says nothing to assistive technologies; the view
// beside it names the state.
Rectangle {
    required color

    implicitWidth: 8
    implicitHeight: 8
    radius: width / 2
    antialiasing: true
    Accessible.ignored: true
}

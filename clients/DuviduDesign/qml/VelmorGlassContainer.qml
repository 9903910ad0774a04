import QtQuick

// Groups glass surfaces, so that a system with a glass effect blends them as one. No system here
// has one, so the container is its content.
Item {
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
}

import QtQuick
import QtQuick.Layouts

// Holds one item of the back button, sized as the layout gives; takes no room without one.
Item {
    id: slot

    required property Item item

    visible: item !== null
    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0
    Layout.minimumWidth: 0

    Binding {
        target: slot.item
        property: "parent"
        value: slot
        when: slot.item !== null
    }
    Binding {
        target: slot.item
        property: "width"
        value: slot.width
        when: slot.item !== null
    }
    Binding {
        target: slot.item
        property: "height"
        value: slot.height
        when: slot.item !== null
    }
}

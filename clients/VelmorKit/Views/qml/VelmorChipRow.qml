pragma ComponentBehavior: Bound

import QtQuick

// A row of chips that does not scroll. With `selectable`, the choice chips are tapped and report
// themselves; every other chip is a label.
Item {
    id: chipRow

    required property var chips
    property bool selectable: false

    signal selected(var chip)

    implicitWidth: 32 + row.implicitWidth
    implicitHeight: row.implicitHeight + 14

    // A chip that does not fit gives up width, down to 44 points, and cuts its title in the middle.
    Row {
        id: row

        x: 16
        width: chipRow.width - 32
        spacing: 6

        Repeater {
            model: chipRow.chips

            VelmorChipView {
                required property var modelData

                width: Math.max(Math.min(implicitWidth, row.width - x), Math.min(implicitWidth, 44))
                chip: modelData
                tappable: chipRow.selectable && modelData.isChoice
                onTapped: chipRow.selected(modelData)
            }
        }
    }
}

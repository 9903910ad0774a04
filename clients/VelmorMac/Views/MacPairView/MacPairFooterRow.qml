import QtQuick
import QtQuick.Layouts
import DuviduDesign

// The waiting layout's last line: the promise that nothing secret leaves this Mac, and Cancel.
RowLayout {
    id: footer

    signal cancel

    spacing: 8

    VelmorSymbol {
        implicitWidth: 12
        implicitHeight: 12
        name: "lock"
        color: VelmorSemanticColor.muted
    }
    VelmorText {
        text: qsTr("end-to-end · no secrets leave this Mac")
        textStyle: VelmorTextStyle.macFootnote
        color: VelmorSemanticColor.muted
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    VelmorButton {
        id: cancelButton

        objectName: "mac.pair.cancel"
        text: qsTr("Cancel")
        // The spacer before it is at least 8 long.
        Layout.leftMargin: 8
        pressedScale: 1
        leftPadding: 12
        rightPadding: 12
        implicitHeight: 28
        contentItem: VelmorText {
            text: cancelButton.text
            textStyle: VelmorTextStyle.macSmallTitle
            color: VelmorSemanticColor.text2
            horizontalAlignment: Text.AlignHCenter
            Accessible.ignored: true
        }
        background: ContinuousRectangle {
            radius: VelmorShape.capsule
            color: VelmorSemanticColor.tint
        }
        onClicked: footer.cancel()
    }
}

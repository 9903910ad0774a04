import QtQuick
import QtQuick.Layouts
import DuviduDesign

// Why the last registration of the service failed, on one line.
VelmorText {
    required property string message

    objectName: "mac.setup.serviceRegistrationFailure"
    text: message
    textStyle: VelmorTextStyle.macDetail
    color: VelmorSemanticColor.ember
    elide: Text.ElideRight
    Layout.fillWidth: true
}

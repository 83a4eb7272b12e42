import QtQuick
import Corvanta.Features.Auth
import Corvanta.Ui

// "/splash": the start-up background until the start-up screen is built.
Rectangle {
    objectName: "startupGateScreen"

    required property StartupGateScreenController controller
    required property AppTheme theme

    anchors.fill: parent
    color: "#163A2F"
}

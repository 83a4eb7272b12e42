import QtQuick
import Corvanta.Features.Home
import Corvanta.Ui

// "/home": a plain page until the home screen is built.
Rectangle {
    id: page
    objectName: "homeScreen"

    required property HomeScreenController controller
    required property AppTheme theme

    anchors.fill: parent
    color: theme.background

    Text {
        objectName: "homeTitle"
        anchors.centerIn: parent
        text: "Corvanta"
        color: page.theme.primary
        font.family: page.theme.fontFamily
        font.pixelSize: 28
        font.weight: Font.ExtraBold
    }
}

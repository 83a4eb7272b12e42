import QtQuick

// "/home": a plain page until the home screen is built.
Rectangle {
    id: page
    objectName: "homeScreen"

    property QtObject theme

    anchors.fill: parent
    color: theme ? theme.background : "#F5F5F5"

    Text {
        objectName: "homeTitle"
        anchors.centerIn: parent
        text: "Corvanta"
        color: page.theme ? page.theme.primary : "#3F51B5"
        font.family: page.theme ? page.theme.fontFamily : "Manrope"
        font.pixelSize: 28
        font.weight: Font.ExtraBold
    }
}

import QtQuick
import Corvanta.App
import Corvanta.Router
import Corvanta.Ui

// The root of the UI: the page background, the routed page and, above it,
// the message bar. Colours follow the theme and change over its animation
// time.
Item {
    id: root
    objectName: "myApp"

    required property AppTheme theme
    required property RouterHost router
    required property MessageBarModel messageBar

    width: parent ? parent.width : 390
    height: parent ? parent.height : 844

    Rectangle {
        anchors.fill: parent
        color: root.theme.background
        Behavior on color { ColorAnimation { duration: root.theme.animationDuration } }
    }

    RouterView {
        objectName: "routerView"
        anchors.fill: parent
        router: root.router
        theme: root.theme
    }

    // The message at the bottom, readable on the light and the dark home
    // backgrounds alike: a dark pill with white text. A text too long for
    // one line wraps rather than losing its code at the end. It takes no
    // input.
    Rectangle {
        id: bar
        objectName: "messageBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(barText.implicitWidth + 40, root.width - 32)
        height: barText.implicitHeight + 24
        radius: Math.min(height / 2, 22)
        color: "#E6101218"
        border.width: 1
        border.color: "#1FFFFFFF"
        opacity: root.messageBar.shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Text {
            id: barText
            objectName: "messageBarText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 72)
            wrapMode: Text.Wrap
            // A blank before the first message keeps the text laid out in
            // its own face rather than the platform's default.
            text: root.messageBar.text.length > 0 ? root.messageBar.text : " "
            color: "#FFFFFF"
            font.family: "Manrope"
            font.pixelSize: 14
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 3
            horizontalAlignment: Text.AlignHCenter
        }
    }
}

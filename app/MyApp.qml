import QtQuick
import Corvanta.Router
import Corvanta.Ui

// The root of the UI: the page background and the routed page. Colours
// follow the theme and change over its animation time.
Item {
    id: root
    objectName: "myApp"

    required property AppTheme theme
    required property RouterHost router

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
}

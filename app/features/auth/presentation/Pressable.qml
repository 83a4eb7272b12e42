import QtQuick

// Anything the user can activate on the start-up screen: the hand cursor,
// a place in the Tab order, Enter, Return and Space, a press feedback and a
// focus ring, and its accessible name. Its look goes inside.
Item {
    id: control

    // What a screen reader says; also the text of most controls.
    property string accessibleName
    property real radius: 0
    property color focusColor: "white"
    readonly property bool pressed: mouse.pressed || keyPressed
    property bool keyPressed: false

    signal activated()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: control.accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: control.activated()

    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat) control.keyPressed = true
            event.accepted = true
        }
    }
    Keys.onReleased: function(event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (!event.isAutoRepeat && control.keyPressed) {
                control.keyPressed = false
                control.activated()
            }
        }
    }
    onActiveFocusChanged: if (!activeFocus) keyPressed = false

    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: control.activated()
    }

    // Drawn only for keyboard focus, a little outside the control.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -3
        radius: control.radius + 3
        color: "transparent"
        border.width: 2
        border.color: control.focusColor
        opacity: 0.85
        visible: control.activeFocus
        z: 10
    }
}

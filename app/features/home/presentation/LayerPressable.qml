import QtQuick

// Anything tappable in the sidebar and the dialogs: the hand cursor over
// all of it, a place in the Tab order, Enter, Return and Space, a focus
// ring and its accessible name. While `interactive` is false it keeps the
// cursor but ignores every tap and key. Its look goes inside. A drag that
// starts on it still reaches the page's own drag.
Item {
    id: control

    property string accessibleName
    property bool interactive: true
    property real radius: 0
    property color focusColor: "#80808080"
    readonly property bool pressed: interactive && (mouse.pressed || keyPressed)
    property bool keyPressed: false

    signal activated

    function activate() {
        if (control.interactive)
            control.activated();
    }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: control.accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: control.activate()

    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (!event.isAutoRepeat)
                control.keyPressed = true;
            event.accepted = true;
        }
    }
    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            if (!event.isAutoRepeat && control.keyPressed) {
                control.keyPressed = false;
                control.activate();
            }
        }
    }
    onActiveFocusChanged: if (!activeFocus)
        keyPressed = false

    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: control.activate()
    }

    // Drawn only for keyboard focus, a little outside the control.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: control.radius + 3
        color: "transparent"
        border.width: 2
        border.color: control.focusColor
        visible: control.activeFocus
        z: 10
    }
}

import QtQuick
import Corvanta.Ui

// The support form: a multi-line field over the send button. The text is
// the screen's; every edit is reported and the screen's text flows back in.
// The field stays editable while a message is being sent.
Rectangle {
    id: box

    required property HomeUiPalette palette
    property string text
    property bool valid: false
    property bool sending: false

    readonly property bool sendEnabled: valid && !sending

    signal edited(string text)
    signal submitRequested

    color: palette.inputFill
    border.width: 1
    border.color: palette.inputBorder
    radius: 12

    Flickable {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: send.top
        anchors.margins: 16
        anchors.bottomMargin: 16
        contentWidth: width
        contentHeight: input.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        // Keeps the cursor in view while typing past the visible lines.
        function follow(rect: rect) {
            if (rect.y < contentY)
                contentY = rect.y;
            else if (rect.y + rect.height > contentY + height)
                contentY = rect.y + rect.height - height;
        }

        TextEdit {
            id: input
            objectName: "supportMessageInput"
            width: scroller.width
            height: Math.max(implicitHeight, scroller.height)
            text: box.text
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            selectByMouse: true
            persistentSelection: true
            color: box.palette.primaryText
            selectionColor: box.palette.isDark ? "#5A7FA8" : "#B3CDEB"
            selectedTextColor: box.palette.primaryText
            font.family: "Inter"
            font.pointSize: Typography.points(14)
            font.letterSpacing: 0.28
            Accessible.name: "Опишите свою проблему..."
            Accessible.role: Accessible.EditableText
            onTextChanged: if (text !== box.text)
                box.edited(text)
            onCursorRectangleChanged: scroller.follow(cursorRectangle)

            HomeText {
                objectName: "supportPlaceholder"
                width: parent.width
                palette: box.palette
                textStyle: "supportPlaceholder"
                text: "Опишите свою проблему..."
                visible: input.length === 0 && input.preeditText.length === 0
            }
            HoverHandler {
                cursorShape: Qt.IBeamCursor
            }
        }
    }

    LayerPressable {
        id: send
        objectName: "supportSendButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: 48
        radius: 12
        interactive: box.sendEnabled
        accessibleName: label.text
        focusColor: box.palette.iconColor
        onActivated: box.submitRequested()

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: box.sendEnabled ? box.palette.actionFill : box.palette.actionDisabledFill
            opacity: send.pressed ? 0.85 : 1

            Behavior on color {
                ColorAnimation {
                    duration: 180
                }
            }
        }
        HomeText {
            id: label
            objectName: "supportSendLabel"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            palette: box.palette
            textStyle: "supportSubmit"
            enabledStyle: box.sendEnabled
            text: box.sending ? "Отправляем..." : "Отправить"
        }
    }
}

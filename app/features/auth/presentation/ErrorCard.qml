import QtQuick
import Corvanta.Ui

// A failed start, over the loading view: what went wrong and "Повторить".
Rectangle {
    id: card

    property string text

    signal retryRequested()

    height: content.implicitHeight + 2 * 18
    radius: 8
    color: Qt.rgba(0.055, 0.165, 0.13, 0.86)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.12)

    Column {
        id: content
        x: 18
        y: 18
        width: card.width - 36
        spacing: 8

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Не удалось подключиться к Corvanta"
            color: "white"
            font.family: "Manrope"
            font.weight: Font.DemiBold
            font.pointSize: Typography.points(15)
        }
        Text {
            objectName: "errorCardText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.text
            color: Qt.rgba(1, 1, 1, 0.9)
            lineHeight: 1.15
            font.family: "Manrope"
            font.pointSize: Typography.points(13)
        }
        Item { width: 1; height: 4 }
        GateButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(implicitWidth, 150)
            height: 42
            radius: 8
            text: "Повторить"
            fontSize: 14
            fontWeight: Font.Bold
            onActivated: card.retryRequested()
        }
    }
}

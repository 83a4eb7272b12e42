import QtQuick
import Corvanta.Ui

// A text button of the start-up screen: filled (white with dark green text)
// or plain text on no background.
Pressable {
    id: button

    property string text
    property color fill: "white"
    property color textColor: "#163A2F"
    property real fontSize: 15
    property int fontWeight: Font.ExtraBold

    accessibleName: text
    implicitWidth: label.implicitWidth + 32
    implicitHeight: 50
    radius: 14

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.fill
        opacity: button.pressed ? 0.82 : 1
    }
    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: button.text
        color: button.textColor
        opacity: button.pressed ? 0.7 : 1
        font.family: "Manrope"
        font.weight: button.fontWeight
        font.pointSize: Typography.points(button.fontSize)
    }
}

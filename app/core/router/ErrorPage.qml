import QtQuick
import Corvanta.Ui

// Shown for a location without a route. It offers no way out: only a restart.
Item {
    id: page
    objectName: "errorPage"

    required property AppTheme theme
    required property string text

    anchors.fill: parent

    Column {
        anchors.centerIn: parent
        width: parent.width - 48  // 24 on each side
        spacing: 16

        // The error-outline icon: a ring with an exclamation mark.
        Item {
            objectName: "errorIcon"
            width: 48
            height: 48
            anchors.horizontalCenter: parent.horizontalCenter

            Rectangle {
                anchors.fill: parent
                anchors.margins: 4
                radius: width / 2
                color: "transparent"
                border.width: 4
                border.color: page.theme.error
            }
            Rectangle {
                x: 22; y: 13; width: 4; height: 14
                color: page.theme.error
            }
            Rectangle {
                x: 22; y: 31; width: 4; height: 4
                color: page.theme.error
            }
        }

        Text {
            objectName: "errorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: page.text
            color: page.theme.onSurface
            font.family: page.theme.fontFamily
            font.pixelSize: 14
        }
    }
}

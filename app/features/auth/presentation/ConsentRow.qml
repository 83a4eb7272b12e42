import QtQuick
import Corvanta.Ui

// One thing the consent card says is collected: an icon tile, a title and
// what it is for.
Item {
    id: row

    property url icon
    property string title
    property string description

    implicitHeight: Math.max(tile.height, texts.implicitHeight)

    Rectangle {
        id: tile
        width: 38
        height: 38
        radius: 11
        color: Qt.rgba(1, 1, 1, 0.10)
        TintedIcon {
            anchors.centerIn: parent
            width: 19
            height: 19
            color: "white"
            source: row.icon
        }
    }
    Column {
        id: texts
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        spacing: 2
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: row.title
            color: "white"
            font.family: "Manrope"
            font.weight: Font.Bold
            font.pointSize: Typography.points(14)
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: row.description
            color: Qt.rgba(1, 1, 1, 0.72)
            lineHeight: 1.15
            font.family: "Manrope"
            font.pointSize: Typography.points(12.5)
        }
    }
}

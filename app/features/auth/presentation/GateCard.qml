import QtQuick
import Corvanta.Ui

// The frame of the consent and declined cards: a scrolling area holding a
// centred card at most 440 wide, a dark, nearly opaque green panel with a
// thin light border and a soft shadow below, its content left-aligned and
// beginning with a round badge holding a white icon.
Flickable {
    id: frame

    property url icon
    default property alias content: column.data

    readonly property real cardWidth: Math.min(440, width - 2 * sideMargin)
    readonly property real sideMargin: 20
    readonly property real padding: 22

    contentWidth: width
    contentHeight: Math.max(height, card.height + 2 * 24)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    Rectangle {
        id: card
        objectName: "gateCard"
        x: (frame.width - width) / 2
        y: Math.max(24, (frame.height - height) / 2)
        width: frame.cardWidth
        height: column.implicitHeight + 2 * frame.padding
        radius: 26
        color: Qt.rgba(0.055, 0.165, 0.13, 0.97)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)

        // The soft shadow: layers below the card that widen and fade
        // downwards (z below the card's own background).
        Repeater {
            model: 6
            Rectangle {
                required property int index
                z: -1
                x: -index
                y: 8 + index
                width: parent.width + 2 * index
                height: parent.height
                radius: 26 + index
                color: Qt.rgba(0, 0, 0, 0.07 - index * 0.009)
            }
        }

        Column {
            id: column
            x: frame.padding
            y: frame.padding
            width: card.width - 2 * frame.padding
            spacing: 14

            Rectangle {
                objectName: "cardBadge"
                width: 54
                height: 54
                radius: 27
                color: Qt.rgba(1, 1, 1, 0.13)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.10)
                TintedIcon {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    color: "white"
                    source: frame.icon
                }
            }
        }
    }
}

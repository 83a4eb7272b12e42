import QtQuick
import Corvanta.Ui

// A menu card: the label and a 32 px icon on the card fill; the whole card
// takes the tap.
LayerPressable {
    id: card

    required property HomeUiPalette palette
    property string label
    property url icon

    accessibleName: label
    focusColor: palette.iconColor
    radius: 12
    implicitHeight: 72

    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: card.palette.cardFill
        opacity: card.pressed ? 0.7 : 1
    }
    HomeText {
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.right: glyph.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        palette: card.palette
        text: card.label
    }
    TintedIcon {
        id: glyph
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        source: card.icon
        color: card.palette.iconColor
    }
}

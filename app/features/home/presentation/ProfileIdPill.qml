import QtQuick
import Corvanta.Ui

// The user identifier with the copy glyph. Empty until the profile has
// loaded: it shows "..." then and ignores taps, so nothing empty is copied.
LayerPressable {
    id: pill

    required property HomeUiPalette palette
    property string text

    accessibleName: text.length > 0 ? "ID пользователя " + text : "ID пользователя"
    interactive: text.length > 0
    focusColor: palette.iconColor
    radius: 12
    implicitHeight: 48

    Rectangle {
        anchors.fill: parent
        radius: pill.radius
        color: pill.palette.cardFill
        opacity: pill.pressed ? 0.7 : 1
    }
    HomeText {
        objectName: "profileIdText"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: glyph.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        palette: pill.palette
        textStyle: "profileId"
        textFormat: Text.PlainText
        text: pill.text.length > 0 ? pill.text : "..."
    }
    TintedIcon {
        id: glyph
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        source: "qrc:/corvanta/assets/profile_copy.svg"
        color: pill.palette.iconColor
    }
}

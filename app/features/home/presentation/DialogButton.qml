import QtQuick

// A dialog's full-width button: the label centred on one line over `fill`,
// in a shared text style drawn with `textPalette` (the dialog's own palette
// unless a button keeps one look in both themes).
LayerPressable {
    id: button

    required property HomeUiPalette palette
    property HomeUiPalette textPalette: palette
    property string label
    property color fill: palette.actionFill
    property string textStyle: "supportSubmit"

    accessibleName: label
    focusColor: palette.iconColor
    radius: 12
    implicitHeight: 48

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.fill
        opacity: button.pressed ? 0.82 : 1
    }
    HomeText {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        palette: button.textPalette
        textStyle: button.textStyle
        text: button.label
    }
}

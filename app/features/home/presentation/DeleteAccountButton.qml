import QtQuick
import Corvanta.Ui

// The red link that asks to delete the account; it ignores taps while a
// deletion runs.
LayerPressable {
    id: link

    required property HomeUiPalette palette
    property bool deleting: false
    // The widest it may grow; the label is cut with an ellipsis beyond it.
    property real maxWidth: 10000

    readonly property string label: deleting ? "Удаляем аккаунт" : "Удалить аккаунт"

    accessibleName: label
    interactive: !deleting
    focusColor: palette.deleteRed
    radius: 6
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8

    Row {
        id: row
        x: 8
        y: 4
        spacing: 4
        opacity: link.pressed ? 0.7 : 1

        HomeText {
            objectName: "deleteAccountLabel"
            width: Math.min(implicitWidth, link.maxWidth - 36)
            anchors.verticalCenter: parent.verticalCenter
            palette: link.palette
            textStyle: "deleteAccount"
            text: link.label
        }
        TintedIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: "qrc:/corvanta/assets/profile_remove.svg"
            color: link.palette.deleteRed
        }
    }
}

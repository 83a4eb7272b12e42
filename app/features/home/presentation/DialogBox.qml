import QtQuick
import Corvanta.Ui

// The plain dialog card (update and deletion dialogs): the sidebar's
// background, corner radius 24, the dialog shadow, 24 of padding around a
// column stretched to its width.
Item {
    id: box

    required property HomeUiPalette palette
    default property alias content: column.data

    implicitHeight: column.implicitHeight + 48

    GlassBoxShadow {
        anchors.fill: parent
        radius: 24
        shadows: GlassShadow {
            color: box.palette.dialogShadow
            offset: Qt.point(0, 18)
            blurRadius: 32
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 24
        color: box.palette.sidebarBackground
    }
    Column {
        id: column
        x: 24
        y: 24
        width: box.width - 48
    }
}

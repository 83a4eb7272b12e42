import QtQuick
import Corvanta.Ui

// The logo and spinner while the device session is set up, laid out from
// the space the view has: the logo 0.18 of the width (58 to 82), the
// spinner 58 below it, the column's top at 0.28 of the height but never
// above 190.
Item {
    id: view

    readonly property real logoSize: Math.min(82, Math.max(58, 0.18 * width))
    readonly property real columnTop: Math.max(190, 0.28 * height)

    Column {
        objectName: "loadingColumn"
        anchors.horizontalCenter: parent.horizontalCenter
        y: view.columnTop
        spacing: 58

        CorvantaLogo {
            objectName: "startupLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            fontSize: view.logoSize
            color: "white"
        }
        CorvantaSpinner {
            objectName: "startupSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 62
            color: "white"
        }
    }
}

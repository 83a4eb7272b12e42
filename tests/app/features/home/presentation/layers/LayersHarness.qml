import QtQuick
import Corvanta.Features.Home

// The sidebar and dialog layers over a background picture at 390 x 844, as
// the home page stacks them, with their inputs set by the test.
Item {
    id: page

    required property url picture
    property bool dark: false
    // What reaches the page below the layers: its drag and its taps.
    property real dragged: 0
    property int pageTaps: 0

    width: 390
    height: 844

    HomeUiPalette {
        id: colours
        dark: page.dark
    }

    Item {
        id: scene
        anchors.fill: parent

        Image {
            anchors.centerIn: parent
            source: page.picture
            smooth: true
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop {
                    position: 0.0
                    color: Qt.rgba(0, 0, 0, 0.02)
                }
                GradientStop {
                    position: 0.36
                    color: "transparent"
                }
                GradientStop {
                    position: 0.72
                    color: Qt.rgba(0, 0, 0, 0.18)
                }
                GradientStop {
                    position: 1.0
                    color: Qt.rgba(0, 0, 0, 0.26)
                }
            }
        }
    }

    // The page's own horizontal drag, as the home page has it.
    DragHandler {
        target: null
        yAxis.enabled: false
        onTranslationChanged: page.dragged = translation.x
    }
    // A control under the panel.
    MouseArea {
        anchors.fill: parent
        onClicked: page.pageTaps += 1
    }

    HomeSidebarLayer {
        objectName: "sidebar"
        anchors.fill: parent
        palette: colours
    }

    HomeDialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
        palette: colours
        backdrop: scene
        backdropPicture: page.picture
    }
}

import QtQuick
import Corvanta.Ui
import Corvanta.Features.Home
import "HomeCurves.js" as Curves

// The menu button's figure, 32 x 32: on the menu page two white bars that
// turn into an X in the palette's icon colour as the sidebar opens; on the
// other pages the back arrow.
Item {
    id: icon

    required property HomeUiPalette palette
    property real menuValue: 0
    // HomeScreenController.SidebarRoute: 0 menu, 1 profile, 2 support.
    property int sidebarRoute: 0

    readonly property real progress: Curves.easeInOut(menuValue)

    implicitWidth: 32
    implicitHeight: 32

    HamburgerXPainter {
        objectName: "menuBars"
        anchors.fill: parent
        visible: icon.sidebarRoute === 0
        progress: icon.progress
        color: Curves.lerpColor(Qt.color("white"), icon.palette.iconColor, icon.progress)
    }

    TintedIcon {
        objectName: "menuBack"
        anchors.fill: parent
        visible: icon.sidebarRoute !== 0
        source: "qrc:/corvanta/home/menu_back.svg"
        color: icon.palette.iconColor
    }
}

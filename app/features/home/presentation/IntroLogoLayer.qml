import QtQuick
import Corvanta.Ui
import Corvanta.Features.Home
import "HomeCurves.js" as Curves

// The logo that glides from where the start-up screen left it into the
// header as the intro runs, and dims as the sidebar opens; the sidebar
// pages' titles in its place; the start-up spinner fading out. Never takes
// taps.
Item {
    id: layer

    required property HomeUiPalette palette
    property real introValue: 1
    property real menuValue: 0
    // HomeScreenController.SidebarRoute: 0 menu, 1 profile, 2 support.
    property int sidebarRoute: 0
    property real topInset: 0

    readonly property real eased: Curves.easeInOutCubic(introValue)
    readonly property real menuEased: Curves.easeIn(menuValue)
    // Where the start-up screen has its logo: L its size, Y its top.
    readonly property real startSize: Curves.clamp(0.18 * width, 58, 82)
    readonly property real startTop: Math.max(0.28 * height, 190) + topInset
    readonly property real sidebarWidth: Math.min(0.9 * width, 370)

    enabled: false

    CorvantaLogo {
        objectName: "introLogo"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: layer.sidebarRoute === 0
        fontSize: Curves.lerp(layer.startSize, 44, layer.eased)
        y: Curves.lerp(layer.startTop, layer.topInset + 10, layer.eased)
        color: {
            const settled = layer.palette.isDark ? Qt.rgba(1, 1, 1, 0xA8 / 255) : "#C7DCE6EF";
            const intro = Curves.lerpColor(Qt.color("white"), Qt.color(settled), layer.eased);
            return Curves.lerpColor(intro, layer.palette.logoMenuColor, layer.menuEased);
        }
    }

    HomeText {
        objectName: "pageTitle"
        palette: layer.palette
        textStyle: "sidebarTitle"
        visible: layer.sidebarRoute !== 0
        text: layer.sidebarRoute === 1 ? "Мой профиль" : "Поддержка"
        horizontalAlignment: Text.AlignHCenter
        x: 56
        y: layer.topInset + 22.1
        width: Math.max(0, layer.width - 56 - Math.max(0, layer.width - layer.sidebarWidth + 56 - 0.05 * layer.sidebarWidth))
    }

    CorvantaSpinner {
        objectName: "introSpinner"
        anchors.horizontalCenter: parent.horizontalCenter
        y: layer.startTop + layer.startSize + 55
        size: 62
        color: "white"
        opacity: Curves.clamp(1 - 1.45 * layer.introValue, 0, 1)
        visible: opacity > 0
    }
}

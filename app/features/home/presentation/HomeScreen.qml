import QtQuick
import Corvanta.Ui
import Corvanta.Features.Home

// "/home": the backdrop (picture, shade, particles), the chrome (support
// icon, power section, theme switch, sidebar, logo, menu button), the
// left-edge strip and the dialogs, bottom to top. The page draws the
// controller's values and forwards every tap and drag to it.
FocusScope {
    id: page
    objectName: "homeScreen"

    required property HomeScreenController controller
    required property AppTheme theme

    // The controller's values as the page draws them.
    property bool connected: controller.connected
    property bool busy: controller.busy
    property bool darkMode: controller.darkMode
    property real introValue: controller.introValue
    property real menuValue: controller.menuValue
    property int sidebarRoute: controller.sidebarRoute
    // The safe area's top inset; none on a desktop window.
    property real topInset: 0

    readonly property color accent: connected ? "#FF3FE02A" : "#FF97A3AE"
    readonly property url picture: {
        const name = connected ? (darkMode ? "summer_dark_bg" : "preloader_bg") : (darkMode ? "winter_dark_bg" : "winter_bg");
        return "qrc:/corvanta/home/" + name + ".png";
    }
    readonly property int particleMode: connected ? (darkMode ? SeasonParticleField.SummerDark : SeasonParticleField.Summer) : SeasonParticleField.Winter
    // D and d of the power button.
    readonly property real outerDiameter: Math.min(width - 48, 248)
    readonly property real innerDiameter: Math.min(outerDiameter - 48, 200)

    anchors.fill: parent

    HomeUiPalette {
        id: homePalette
        dark: page.darkMode
    }

    HomeBackdrop {
        id: scene
        anchors.fill: parent
        picture: page.picture
        mode: page.particleMode
    }

    // Taps that no control takes put the focus back on the page (closing
    // the support field's keyboard); horizontal drags anywhere move the
    // sidebar.
    TapHandler {
        onTapped: page.forceActiveFocus()
    }
    HorizontalDrag {
        onDragStarted: startX => page.controller.onMenuDragStart(startX, page.width)
        onDragUpdated: delta => page.controller.onMenuDragUpdate(delta)
        onDragEnded: velocity => page.controller.onMenuDragEnd(velocity)
        onDragCanceled: page.controller.onMenuDragCancel()
    }

    PointerRegion {
        objectName: "supportButton"
        x: page.width - 24 - width
        y: page.topInset + 16
        width: 32
        height: 32
        opacity: 1 - page.menuValue
        enabled: page.menuValue <= 0
        accessibleName: "Поддержка"
        onTapped: page.controller.openSupportSidebar()

        Image {
            anchors.fill: parent
            sourceSize.width: 32
            sourceSize.height: 32
            source: "qrc:/corvanta/home/home_support.svg"
        }
    }

    PowerSection {
        objectName: "powerSection"
        x: (page.width - width) / 2
        y: 0.327 * page.height
        connected: page.connected
        busy: page.busy
        dark: page.darkMode
        accent: page.accent
        outerDiameter: page.outerDiameter
        innerDiameter: page.innerDiameter
        backdrop: scene
        backdropPicture: page.picture
        onToggleRequested: page.controller.toggleVpn()
    }

    ModeSwitchPill {
        x: (page.width - width) / 2
        y: page.height - 34 - height
        dark: page.darkMode
        backdrop: scene
        backdropPicture: page.picture
        onToggleRequested: page.controller.toggleThemeMode()
        onModeRequested: dark => page.controller.setThemeMode(dark)
    }

    HomeSidebarLayer {
        objectName: "sidebarLayer"
        anchors.fill: parent
        palette: homePalette
        menuValue: page.menuValue
        sidebarRoute: page.sidebarRoute
        versionLabel: page.controller.versionLabel
        profileDeviceId: page.controller.profileDeviceId
        deletingAccount: page.controller.deletingAccount
        supportMessage: page.controller.supportMessage
        supportMessageValid: page.controller.supportMessageValid
        supportSending: page.controller.supportSending
        topInset: page.topInset
        onCloseMenuRequested: page.controller.closeMenu()
        onOpenProfileRequested: page.controller.openProfileRoute()
        onOpenSupportRequested: page.controller.openSupportRoute()
        onCopyUserIdRequested: page.controller.copyUserId()
        onDeleteAccountRequested: page.controller.confirmDeleteAccount()
        onSubmitSupportRequested: page.controller.submitSupportMessage()
        onSupportMessageEdited: text => page.controller.supportMessage = text
    }

    IntroLogoLayer {
        anchors.fill: parent
        palette: homePalette
        introValue: page.introValue
        menuValue: page.menuValue
        sidebarRoute: page.sidebarRoute
        topInset: page.topInset
    }

    PointerRegion {
        objectName: "menuButton"
        x: 24
        y: page.topInset + 16
        width: 32
        height: 32
        accessibleName: page.sidebarRoute !== 0 ? "Назад" : (page.menuValue > 0 ? "Закрыть меню" : "Меню")
        onTapped: page.controller.toggleMenu()

        AnimatedMenuIcon {
            anchors.fill: parent
            palette: homePalette
            menuValue: page.menuValue
            sidebarRoute: page.sidebarRoute
        }
    }

    MenuEdgeDragLayer {
        objectName: "menuEdgeStrip"
        menuValue: page.menuValue
        topInset: page.topInset
        screenWidth: page.width
        onDragStarted: (startX, width) => page.controller.onMenuDragStart(startX, width)
        onDragUpdated: delta => page.controller.onMenuDragUpdate(delta)
        onDragEnded: velocity => page.controller.onMenuDragEnd(velocity)
        onDragCanceled: page.controller.onMenuDragCancel()
    }

    HomeDialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
        palette: homePalette
        dialogs: page.controller.dialogs
        backdrop: scene
        backdropPicture: page.picture
        onCloseRequested: (dialogId, result) => page.controller.closeDialog(dialogId, result)
        onUpdateRequested: dialogId => page.controller.openUpdate(dialogId)
    }
}

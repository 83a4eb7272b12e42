import QtQuick

// The sidebar: the menu, profile and support pages in a panel that slides in
// from the left with the menu value. Keeps no state; reports every tap.
Item {
    id: sidebar

    required property HomeUiPalette palette
    property real menuValue: 0
    // HomeScreenController.SidebarRoute: 0 menu, 1 profile, 2 support.
    property int sidebarRoute: 0
    property string versionLabel: "v 1.0.0"
    property string profileDeviceId: ""
    property bool deletingAccount: false
    property string supportMessage: ""
    property bool supportMessageValid: false
    property bool supportSending: false
    property real topInset: 0
    property real bottomInset: 0

    signal closeMenuRequested
    signal openProfileRequested
    signal openSupportRequested
    signal copyUserIdRequested
    signal deleteAccountRequested
    signal submitSupportRequested
    signal supportMessageEdited(string text)

    readonly property real panelWidth: Math.min(0.9 * width, 370)
    readonly property real slide: easeIn(menuValue)

    // cubic-bezier(0.42, 0, 1, 1): x(t) solved by bisection, then y(t).
    function easeIn(x: real): real {
        if (x <= 0)
            return 0;
        if (x >= 1)
            return 1;
        let lo = 0, hi = 1, t = x;
        for (let i = 0; i < 30; ++i) {
            t = (lo + hi) / 2;
            const u = 1 - t;
            if (3 * u * u * t * 0.42 + 3 * u * t * t + t * t * t < x)
                lo = t;
            else
                hi = t;
        }
        return 3 * (1 - t) * t * t + t * t * t;
    }

    // Right of the open panel: a tap closes the menu.
    MouseArea {
        objectName: "sidebarCloseArea"
        x: sidebar.panelWidth
        width: Math.max(0, sidebar.width - sidebar.panelWidth)
        height: sidebar.height
        enabled: sidebar.menuValue > 0
        onClicked: sidebar.closeMenuRequested()
    }

    Item {
        id: panel
        objectName: "sidebarPanel"
        width: sidebar.panelWidth
        height: sidebar.height
        x: -sidebar.panelWidth * (1 - sidebar.slide)
        visible: sidebar.menuValue > 0
        enabled: sidebar.menuValue > 0

        // Square on the left, where it meets the window's edge.
        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: -radius
            radius: 24
            color: sidebar.palette.sidebarBackground
        }
        // Taps on the panel's empty parts stay with the panel.
        MouseArea {
            anchors.fill: parent
        }

        Item {
            id: pages
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24

            SidebarMenuContent {
                id: menuPage
                objectName: "sidebarMenuPage"
                anchors.fill: parent
                readonly property bool current: sidebar.sidebarRoute === 0
                opacity: current ? 1 : 0
                visible: opacity > 0
                enabled: current
                palette: sidebar.palette
                versionLabel: sidebar.versionLabel
                topInset: sidebar.topInset
                bottomInset: sidebar.bottomInset
                onOpenProfileRequested: sidebar.openProfileRequested()
                onOpenSupportRequested: sidebar.openSupportRequested()
                Behavior on opacity {
                    PageFade {
                        incoming: menuPage.current
                    }
                }
            }
            SidebarProfileContent {
                id: profilePage
                objectName: "sidebarProfilePage"
                anchors.fill: parent
                readonly property bool current: sidebar.sidebarRoute === 1
                opacity: current ? 1 : 0
                visible: opacity > 0
                enabled: current
                palette: sidebar.palette
                deviceId: sidebar.profileDeviceId
                deletingAccount: sidebar.deletingAccount
                topInset: sidebar.topInset
                bottomInset: sidebar.bottomInset
                onCopyUserIdRequested: sidebar.copyUserIdRequested()
                onDeleteAccountRequested: sidebar.deleteAccountRequested()
                Behavior on opacity {
                    PageFade {
                        incoming: profilePage.current
                    }
                }
            }
            SidebarSupportContent {
                id: supportPage
                objectName: "sidebarSupportPage"
                anchors.fill: parent
                readonly property bool current: sidebar.sidebarRoute === 2
                opacity: current ? 1 : 0
                visible: opacity > 0
                enabled: current
                palette: sidebar.palette
                message: sidebar.supportMessage
                messageValid: sidebar.supportMessageValid
                sending: sidebar.supportSending
                topInset: sidebar.topInset
                bottomInset: sidebar.bottomInset
                onMessageEdited: text => sidebar.supportMessageEdited(text)
                onSubmitRequested: sidebar.submitSupportRequested()
                Behavior on opacity {
                    PageFade {
                        incoming: supportPage.current
                    }
                }
            }
        }
    }
}

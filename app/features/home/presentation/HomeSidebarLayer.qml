import QtQuick

// The sidebar: the menu, profile and support pages in a panel that slides in
// from the left with the menu value. Keeps no state; reports every tap.
Item {
    id: layer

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
}

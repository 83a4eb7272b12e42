import QtQuick

// The menu page: the profile and support cards and the version line.
Item {
    id: page

    required property HomeUiPalette palette
    property string versionLabel
    property real topInset: 0
    property real bottomInset: 0

    signal openProfileRequested
    signal openSupportRequested

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        y: page.topInset + 74
        spacing: 12

        SidebarCard {
            objectName: "sidebarProfileCard"
            width: parent.width
            palette: page.palette
            label: "Мой профиль"
            icon: "qrc:/corvanta/assets/menu_profile.svg"
            onActivated: page.openProfileRequested()
        }
        SidebarCard {
            objectName: "sidebarSupportCard"
            width: parent.width
            palette: page.palette
            label: "Поддержка"
            icon: "qrc:/corvanta/assets/menu_support.svg"
            onActivated: page.openSupportRequested()
        }
    }

    SidebarFooter {
        objectName: "sidebarVersion"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.bottomInset + 24
        palette: page.palette
        versionLabel: page.versionLabel
    }
}

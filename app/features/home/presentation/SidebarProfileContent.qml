import QtQuick

// The profile page: the identifier (tap copies it) and the deletion link.
Item {
    id: page

    required property HomeUiPalette palette
    property string deviceId
    property bool deletingAccount: false
    property real topInset: 0
    property real bottomInset: 0

    signal copyUserIdRequested
    signal deleteAccountRequested

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        // Below the page title in the header.
        y: page.topInset + 71.9

        Rectangle {
            width: parent.width
            height: 1
            radius: 1
            color: page.palette.divider
        }
        Item {
            width: 1
            height: 24
        }
        HomeText {
            width: parent.width
            palette: page.palette
            text: "ID пользователя"
        }
        Item {
            width: 1
            height: 8
        }
        ProfileIdPill {
            objectName: "profileIdPill"
            width: parent.width
            palette: page.palette
            text: page.deviceId
            onActivated: page.copyUserIdRequested()
        }
    }

    DeleteAccountButton {
        objectName: "deleteAccountButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.bottomInset + 24
        maxWidth: page.width
        palette: page.palette
        deleting: page.deletingAccount
        onActivated: page.deleteAccountRequested()
    }
}

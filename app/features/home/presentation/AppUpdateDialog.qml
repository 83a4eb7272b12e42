import QtQuick

// A newer version: "Обновить Corvanta" opens its address and leaves the
// dialog open; "Позже" exists only when the update is not required.
DialogBox {
    id: dialog

    property bool updateRequired: false
    property string message
    property string latestVersion

    signal updateRequested
    signal laterRequested

    HomeText {
        objectName: "appUpdateTitle"
        width: parent.width
        palette: dialog.palette
        textStyle: "sidebarTitle"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: dialog.updateRequired ? "Нужно обновить приложение" : "Доступно обновление"
    }
    Item {
        width: 1
        height: 16
    }
    HomeText {
        objectName: "appUpdateBody"
        width: parent.width
        palette: dialog.palette
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: dialog.message + (dialog.latestVersion.length > 0 ? "\n\nАктуальная версия: " + dialog.latestVersion : "")
    }
    Item {
        width: 1
        height: 24
    }
    DialogButton {
        id: update
        objectName: "appUpdateButton"
        width: parent.width
        palette: dialog.palette
        label: "Обновить Corvanta"
        KeyNavigation.tab: dialog.updateRequired ? update : later
        KeyNavigation.backtab: dialog.updateRequired ? update : later
        onActivated: dialog.updateRequested()
    }
    Item {
        width: 1
        height: 12
        visible: !dialog.updateRequired
    }
    DialogButton {
        id: later
        objectName: "appUpdateLaterButton"
        width: parent.width
        visible: !dialog.updateRequired
        palette: dialog.palette
        fill: dialog.palette.cardFill
        textStyle: "supportInput"
        label: "Позже"
        KeyNavigation.tab: update
        KeyNavigation.backtab: update
        onActivated: dialog.laterRequested()
    }
}

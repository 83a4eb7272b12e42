import QtQuick

// Asks before the account is deleted: "Удалить" answers yes, "Отмена" no.
DialogBox {
    id: dialog

    signal answered(bool yes)

    HomeUiPalette {
        id: light
        dark: false
    }

    HomeText {
        width: parent.width
        palette: dialog.palette
        textStyle: "sidebarTitle"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Удалить данные?"
    }
    Item {
        width: 1
        height: 16
    }
    HomeText {
        width: parent.width
        palette: dialog.palette
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Удалим данные аккаунта, устройств, привязок и обращений в поддержку."
    }
    Item {
        width: 1
        height: 24
    }
    DialogButton {
        id: confirm
        objectName: "deleteAccountConfirmButton"
        width: parent.width
        palette: dialog.palette
        // White on red in both themes.
        textPalette: light
        fill: dialog.palette.deleteRed
        label: "Удалить"
        KeyNavigation.tab: cancel
        KeyNavigation.backtab: cancel
        onActivated: dialog.answered(true)
    }
    Item {
        width: 1
        height: 12
    }
    DialogButton {
        id: cancel
        objectName: "deleteAccountCancelButton"
        width: parent.width
        palette: dialog.palette
        fill: dialog.palette.cardFill
        textStyle: "supportInput"
        label: "Отмена"
        KeyNavigation.tab: confirm
        KeyNavigation.backtab: confirm
        onActivated: dialog.answered(false)
    }
}

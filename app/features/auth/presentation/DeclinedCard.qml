import QtQuick
import Corvanta.Ui

// After "Отказаться": nothing was sent; the way back to the consent card.
GateCard {
    id: declined

    signal backRequested()

    icon: "qrc:/corvanta/icons/material/lock_outline.svg"

    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: "Без согласия не получится"
        color: "white"
        font.family: "Manrope"
        font.weight: Font.ExtraBold
        font.pointSize: Typography.points(21)
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: "Мы ничего не отправили — ваши данные остались на устройстве. Чтобы включить VPN, нужно согласиться на обработку минимального набора данных: без этого мы не сможем выдать доступ."
        color: Qt.rgba(1, 1, 1, 0.72)
        lineHeight: 1.15
        font.family: "Manrope"
        font.pointSize: Typography.points(13.5)
    }
    Item { width: 1; height: 4 }
    GateButton {
        objectName: "backToConsentButton"
        width: parent.width
        text: "Вернуться"
        onActivated: declined.backRequested()
    }
}

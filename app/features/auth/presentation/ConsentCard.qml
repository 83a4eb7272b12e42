import QtQuick
import Corvanta.Ui

// First start: what the app collects and why, with the way to the privacy
// policy, to accept and to decline.
GateCard {
    id: consent

    signal privacyPolicyRequested()
    signal accepted()
    signal declined()

    icon: "qrc:/corvanta/icons/material/shield_outline.svg"

    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: "Приватность и данные"
        color: "white"
        font.family: "Manrope"
        font.weight: Font.ExtraBold
        font.pointSize: Typography.points(21)
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: "Чтобы VPN работал, нам нужен минимум информации. Вот что мы собираем и зачем:"
        color: Qt.rgba(1, 1, 1, 0.72)
        lineHeight: 1.15
        font.family: "Manrope"
        font.pointSize: Typography.points(13.5)
    }
    Column {
        objectName: "consentRows"
        width: parent.width
        spacing: 12
        topPadding: 2
        bottomPadding: 2
        ConsentRow {
            width: parent.width
            icon: "qrc:/corvanta/icons/material/fingerprint.svg"
            title: "Анонимный идентификатор"
            description: "Выдаёт доступ без регистрации, логина и почты."
        }
        ConsentRow {
            width: parent.width
            icon: "qrc:/corvanta/icons/material/devices.svg"
            title: "Данные устройства"
            description: "Платформа, версия ОС и приложения, язык — для совместимости и поддержки."
        }
        ConsentRow {
            width: parent.width
            icon: "qrc:/corvanta/icons/material/key.svg"
            title: "Параметры подключения"
            description: "Нужны, чтобы построить защищённый туннель."
        }
    }
    Rectangle {
        objectName: "consentNote"
        width: parent.width
        height: note.implicitHeight + 24
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.06)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.06)
        TintedIcon {
            id: check
            x: 12
            y: 13
            width: 17
            height: 17
            color: "#8FE3B0"
            source: "qrc:/corvanta/icons/material/check_circle_outline.svg"
        }
        Text {
            id: note
            anchors.left: check.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 12
            wrapMode: Text.Wrap
            text: "Не храним историю посещений и содержимое трафика. Не передаём данные третьим лицам и не используем для рекламы."
            color: Qt.rgba(1, 1, 1, 0.85)
            lineHeight: 1.15
            font.family: "Manrope"
            font.pointSize: Typography.points(12.5)
        }
    }
    Pressable {
        objectName: "privacyPolicyLink"
        accessibleName: "Политика конфиденциальности"
        width: link.implicitWidth + 4 + arrow.width
        height: Math.max(28, link.implicitHeight)
        radius: 4
        onActivated: consent.privacyPolicyRequested()
        Text {
            id: link
            anchors.verticalCenter: parent.verticalCenter
            text: "Политика конфиденциальности"
            color: "white"
            font.family: "Manrope"
            font.weight: Font.DemiBold
            font.underline: true
            font.pointSize: Typography.points(12.5)
        }
        TintedIcon {
            id: arrow
            anchors.left: link.right
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            color: "white"
            source: "qrc:/corvanta/icons/material/north_east.svg"
        }
    }
    Item { width: 1; height: 2 }
    GateButton {
        objectName: "acceptConsentButton"
        width: parent.width
        text: "Принять и продолжить"
        onActivated: consent.accepted()
    }
    GateButton {
        objectName: "declineConsentButton"
        width: parent.width
        height: 40
        text: "Отказаться"
        fill: "transparent"
        textColor: Qt.rgba(1, 1, 1, 0.6)
        fontSize: 13.5
        fontWeight: Font.DemiBold
        onActivated: consent.declined()
    }
}

import QtQuick
import Corvanta.Ui

// The service's access notice on frosted glass: a badge, the title, the
// message and one button (the dialog closes, then the bot opens).
GlassPanel {
    id: dialog

    required property HomeUiPalette palette
    property string title
    property string message
    property string buttonLabel

    signal accepted

    readonly property bool dark: palette.isDark
    readonly property color edge: dark ? "#3DFFFFFF" : "#26FFFFFF"

    borderRadius: 26
    blurSigma: 26
    fillColor: dark ? "#36071426" : "#EFFFFAF6"
    borderColor: edge
    borderWidth: 0.9
    shadows: GlassShadow {
        color: dialog.palette.dialogShadow
        offset: Qt.point(0, 18)
        blurRadius: 34
    }

    Column {
        width: dialog.width
        topPadding: 26
        leftPadding: 22
        rightPadding: 22
        bottomPadding: 22

        Rectangle {
            width: 54
            height: 54
            radius: 27
            color: dialog.dark ? "#24FFFFFF" : "#14FFFFFF"
            border.width: 1
            border.color: dialog.edge

            TintedIcon {
                anchors.centerIn: parent
                width: 26
                height: 26
                source: "qrc:/corvanta/icons/material/vpn_lock_outline.svg"
                color: dialog.palette.primaryText
            }
        }
        Item {
            width: 1
            height: 16
        }
        Text {
            objectName: "accessNoticeTitle"
            width: dialog.width - 44
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: dialog.palette.primaryText
            font.family: "Manrope"
            font.pixelSize: 21
            font.weight: Font.ExtraBold
            lineHeightMode: Text.FixedHeight
            lineHeight: 21 * 1.2
        }
        Item {
            width: 1
            height: 12
        }
        Rectangle {
            width: dialog.width - 44
            height: body.implicitHeight + 27
            radius: 16
            color: dialog.dark ? "#18FFFFFF" : "#0A000000"
            border.width: 1
            border.color: dialog.dark ? "#1FFFFFFF" : "#0F000000"

            Text {
                id: body
                objectName: "accessNoticeMessage"
                x: 14
                y: 13
                width: parent.width - 28
                text: dialog.message
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: dialog.palette.secondaryText
                font.family: "Manrope"
                font.pointSize: Typography.points(13.5)
                font.weight: Font.Medium
                lineHeightMode: Text.FixedHeight
                lineHeight: 13.5 * 1.42
            }
        }
        Item {
            width: 1
            height: 18
        }
        LayerPressable {
            id: primary
            objectName: "accessNoticeButton"
            width: dialog.width - 44
            height: 48
            radius: 12
            accessibleName: dialog.buttonLabel
            focusColor: dialog.palette.iconColor
            KeyNavigation.tab: primary
            KeyNavigation.backtab: primary
            onActivated: dialog.accepted()

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: dialog.palette.actionFill
                opacity: primary.pressed ? 0.82 : 1
            }
            Row {
                anchors.centerIn: parent
                spacing: 8

                HomeText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, primary.width - 24 - 26)
                    palette: dialog.palette
                    textStyle: "supportSubmit"
                    textFormat: Text.PlainText
                    text: dialog.buttonLabel
                }
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    sourceSize.width: 18
                    sourceSize.height: 18
                    source: "qrc:/corvanta/assets/menu_telegram.svg"
                    smooth: true
                }
            }
        }
    }
}

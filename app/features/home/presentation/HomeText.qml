import QtQuick
import Corvanta.Ui

// One line of the home screen's shared text styles in Inter:
//   "sidebarTitle"        18 / 400, spacing 0.36, line 1.1, primaryText
//   "supportInput"        14 / 400, spacing 0.28, line 1.1, primaryText
//   "profileId"           14 / 400, spacing 0.28, line 1.1, secondaryText
//   "supportPlaceholder"  14 / 400, spacing 0.28, line 1.1, hintText
//   "supportSubmit"       14 / 500, spacing 0.28, line 1.1, actionText, or
//                         actionDisabledText when `enabledStyle` is false
//   "deleteAccount"       14 / 400, spacing 0.28, line 1.1, red
// Cut with an ellipsis on one line unless `wrapMode` says otherwise.
Text {
    id: label

    required property HomeUiPalette palette
    property string textStyle: "supportInput"
    property bool enabledStyle: true

    readonly property bool title: textStyle === "sidebarTitle"

    font.family: "Inter"
    font.pointSize: Typography.points(title ? 18 : 14)
    font.weight: textStyle === "supportSubmit" ? Font.Medium : Font.Normal
    font.letterSpacing: title ? 0.36 : 0.28
    lineHeightMode: Text.ProportionalHeight
    lineHeight: 1.1
    elide: Text.ElideRight
    maximumLineCount: wrapMode === Text.NoWrap ? 1 : 1000
    color: {
        switch (textStyle) {
        case "profileId":
            return palette.secondaryText;
        case "supportPlaceholder":
            return palette.hintText;
        case "supportSubmit":
            return enabledStyle ? palette.actionText : palette.actionDisabledText;
        case "deleteAccount":
            return palette.deleteRed;
        default:
            return palette.primaryText;
        }
    }
}

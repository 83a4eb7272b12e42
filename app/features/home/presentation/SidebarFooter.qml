import QtQuick

// The version line at the foot of the menu page.
HomeText {
    property string versionLabel

    text: versionLabel
    horizontalAlignment: Text.AlignLeft
}

import QtQuick

// The notice and deletion dialogs above everything, bottom to top as the
// controller lists them; the barrier of the top one dims the screen.
Item {
    id: layer

    required property HomeUiPalette palette
    // HomeScreenController.dialogs.
    property var dialogs: []
    // What the access notice's glass blurs.
    property Item backdrop: null

    // result: HomeScreenController.DialogResult (-1 dismissed, 0 no, 1 yes).
    signal closeRequested(int dialogId, int result)
    signal updateRequested(int dialogId)
}

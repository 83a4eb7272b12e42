import QtQuick

// One open dialog over the whole window: its barrier and its card, fading
// in (ease-out-cubic) and out (ease-in-cubic) while the card scales from
// 0.96. Deletion: 420 ms over black at 0.32; notices: 360 ms at 0.42. A
// required update has a barrier that closes nothing and no name.
FocusScope {
    id: modal

    // The card goes inside; it takes the width it is given.
    default property alias card: holder.data
    required property HomeUiPalette palette
    required property int dialogId
    required property string kind
    required property bool updateRequired
    required property string title
    required property string message
    required property string buttonLabel
    required property string latestVersion
    property bool closing: false

    signal closeRequested(int dialogId, int result)
    signal updateRequested(int dialogId)
    // The fade-out has ended: the item can go.
    signal finished

    readonly property bool deletion: kind === "deleteAccount"
    readonly property bool closable: kind !== "update" || !updateRequired
    property bool appeared: false
    property real shown: closing || !appeared ? 0 : 1

    function dismiss() {
        if (modal.closable)
            modal.closeRequested(modal.dialogId, -1);
    }

    objectName: "dialog" + dialogId
    enabled: !closing
    Component.onCompleted: appeared = true
    onShownChanged: if (closing && shown === 0)
        finished()

    Behavior on shown {
        NumberAnimation {
            duration: modal.deletion ? 420 : 360
            easing.type: modal.closing ? Easing.InCubic : Easing.OutCubic
        }
    }

    function holds(item: Item): bool {
        for (let it = item; it; it = it.parent) {
            if (it === modal)
                return true;
        }
        return false;
    }
    // From the dialog itself, Tab and Backtab go to its first or last
    // control; the cards chain their buttons round (KeyNavigation), so the
    // keyboard never reaches the page below.
    function tabFrom(item: Item, forward: bool) {
        let next = item;
        for (let i = 0; i < 64; ++i) {
            next = next.nextItemInFocusChain(forward);
            if (!next || next === item)
                return;
            if (holds(next) && next.visible && next.enabled) {
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
                return;
            }
        }
    }

    // Escape and the back key do what a barrier tap does. No key reaches
    // the page below.
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back)
            modal.dismiss();
        else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
            modal.tabFrom(modal.Window.activeFocusItem ?? modal, event.key === Qt.Key_Tab);
        event.accepted = true;
    }

    // Modal for drags too: the page's own drag (the menu) never starts
    // under a dialog.
    DragHandler {
        target: null
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: (modal.deletion ? 0.32 : 0.42) * modal.shown
    }
    MouseArea {
        objectName: "dialogBarrier"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        cursorShape: Qt.ArrowCursor
        Accessible.role: modal.closable ? Accessible.Button : Accessible.NoRole
        Accessible.name: modal.closable ? "Закрыть" : ""
        onClicked: function (mouse) {
            modal.dismiss();
        }
        onWheel: function (wheel) {
            wheel.accepted = true;
        }
    }

    // Centred with 24 of margin; a card taller than the window scrolls.
    Flickable {
        id: frame
        objectName: "dialogFrame"
        anchors.centerIn: parent
        width: Math.min(modal.width - 48, modal.deletion ? 322 : modal.kind === "access" ? 380 : 340)
        height: Math.min(holder.height, modal.height - 48)
        contentWidth: width
        contentHeight: holder.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        opacity: modal.shown
        scale: 0.96 + 0.04 * modal.shown

        // Taps on the card never reach the barrier.
        MouseArea {
            width: holder.width
            height: holder.height
        }
        Item {
            id: holder
            width: frame.width
            height: childrenRect.height
        }
    }
}

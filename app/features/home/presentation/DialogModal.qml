import QtQuick

// One open dialog over the whole window: its barrier and its card, fading
// in (ease-out-cubic) and out (ease-in-cubic) while the card scales from
// 0.96. Deletion: 420 ms over black at 0.32; notices: 360 ms at 0.42. A
// required update has a barrier that closes nothing and no name.
FocusScope {
    id: modal

    required property HomeUiPalette palette
    required property Item backdrop
    required property url backdropPicture
    required property int dialogId
    required property string kind
    required property bool updateRequired
    required property string title
    required property string message
    required property string buttonLabel
    required property string latestVersion
    required property bool closing

    signal closeRequested(int dialogId, int result)
    signal updateRequested(int dialogId)
    // The fade-out has ended: the entry can go.
    signal finished(int dialogId)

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
        finished(dialogId)

    Behavior on shown {
        NumberAnimation {
            duration: modal.deletion ? 420 : 360
            easing.type: modal.closing ? Easing.InCubic : Easing.OutCubic
        }
    }

    // Escape and the back key do what a barrier tap does.
    Keys.onPressed: function (event) {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back)
            modal.dismiss();
        // Modal: no key reaches the page below.
        event.accepted = true;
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
        height: Math.min(card.height, modal.height - 48)
        contentWidth: width
        contentHeight: card.height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        opacity: modal.shown
        scale: 0.96 + 0.04 * modal.shown

        Loader {
            id: card
            width: frame.width
            height: item ? item.implicitHeight : 0
            sourceComponent: modal.deletion ? deleteCard : modal.kind === "access" ? accessCard : updateCard

            // Taps on the card never reach the barrier.
            MouseArea {
                anchors.fill: parent
                z: -1
            }
        }
    }

    Component {
        id: deleteCard
        DeleteAccountDialog {
            objectName: "deleteAccountDialog"
            palette: modal.palette
            onAnswered: yes => modal.closeRequested(modal.dialogId, yes ? 1 : 0)
        }
    }
    Component {
        id: accessCard
        AccessNoticeDialog {
            objectName: "accessNoticeDialog"
            palette: modal.palette
            backdrop: modal.backdrop
            backdropPicture: modal.backdropPicture
            title: modal.title
            message: modal.message
            buttonLabel: modal.buttonLabel
            onAccepted: modal.closeRequested(modal.dialogId, 1)
        }
    }
    Component {
        id: updateCard
        AppUpdateDialog {
            objectName: "appUpdateDialog"
            palette: modal.palette
            updateRequired: modal.updateRequired
            message: modal.message
            latestVersion: modal.latestVersion
            onUpdateRequested: modal.updateRequested(modal.dialogId)
            onLaterRequested: modal.closeRequested(modal.dialogId, 0)
        }
    }
}

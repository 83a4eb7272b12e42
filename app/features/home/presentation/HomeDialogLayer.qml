pragma ComponentBehavior: Bound

import QtQuick

// The notice and deletion dialogs above everything, bottom to top as the
// controller lists them; the barrier of the top one dims the screen.
Item {
    id: dialogLayer

    required property HomeUiPalette palette
    // HomeScreenController.dialogs.
    property var dialogs: []
    // What the access notice's glass blurs.
    property Item backdrop: null
    // The static picture behind the glass, blurred instead of `backdrop`
    // where the renderer has no shaders.
    property url backdropPicture

    // result: HomeScreenController.DialogResult (-1 dismissed, 0 no, 1 yes).
    signal closeRequested(int dialogId, int result)
    signal updateRequested(int dialogId)

    // The dialogs on screen, bottom to top. One whose entry has left
    // `dialogs` stays, closing, until its fade-out ends; the others keep
    // their items, so nothing replays its transition.
    property var shown: []

    function fields(entry: var): var {
        return {
            "dialogId": Number(entry.id),
            "kind": String(entry.kind ?? ""),
            "updateRequired": entry.required === true,
            "title": String(entry.title ?? ""),
            "message": String(entry.message ?? ""),
            "buttonLabel": String(entry.buttonLabel ?? ""),
            "latestVersion": String(entry.latestVersion ?? "")
        };
    }
    function find(dialogId: int): DialogModal {
        for (const modal of dialogLayer.shown) {
            if (modal.dialogId === dialogId)
                return modal;
        }
        return null;
    }
    // The card for an entry's kind; null (and a warning) for an entry this
    // layer cannot show: no whole-number id or an unknown kind.
    function cardFor(values: var): Component {
        const cards = {
            "deleteAccount": deletionModal,
            "access": accessModal,
            "update": updateModal
        };
        if (Number.isInteger(values.dialogId) && values.kind in cards)
            return cards[values.kind];
        console.warn("HomeDialogLayer: entry not shown, id", values.dialogId, "kind", values.kind);
        return null;
    }
    function sync() {
        const wanted = new Set();
        for (const entry of dialogLayer.dialogs)
            wanted.add(Number(entry.id));
        for (const modal of dialogLayer.shown) {
            if (!wanted.has(modal.dialogId))
                modal.closing = true;
        }
        for (const entry of dialogLayer.dialogs) {
            const values = fields(entry);
            const modal = find(values.dialogId);
            if (modal) {
                Object.assign(modal, values);
                continue;
            }
            const card = cardFor(values);
            const made = card ? card.createObject(dialogLayer, values) : null;
            if (!made)
                continue;
            made.closeRequested.connect(dialogLayer.closeRequested);
            made.updateRequested.connect(dialogLayer.updateRequested);
            made.finished.connect(() => dialogLayer.drop(made));
            dialogLayer.shown = dialogLayer.shown.concat([made]);
        }
        Qt.callLater(focusTop);
    }
    function drop(modal: DialogModal) {
        dialogLayer.shown = dialogLayer.shown.filter(m => m !== modal);
        // Off the screen now; deleted later, as it may be the one asking.
        modal.parent = null;
        modal.destroy();
        focusTop();
    }
    // The top dialog that is not closing takes the keys.
    function focusTop() {
        for (let i = dialogLayer.shown.length - 1; i >= 0; --i) {
            const modal = dialogLayer.shown[i];
            if (!modal.closing) {
                modal.forceActiveFocus();
                return;
            }
        }
    }

    onDialogsChanged: sync()
    Component.onCompleted: sync()

    Component {
        id: deletionModal

        DialogModal {
            id: modal
            palette: dialogLayer.palette
            anchors.fill: parent

            DeleteAccountDialog {
                objectName: "deleteAccountDialog"
                width: parent.width
                palette: modal.palette
                onAnswered: yes => modal.closeRequested(modal.dialogId, yes ? 1 : 0)
            }
        }
    }
    Component {
        id: accessModal

        DialogModal {
            id: modal
            palette: dialogLayer.palette
            anchors.fill: parent

            AccessNoticeDialog {
                objectName: "accessNoticeDialog"
                width: parent.width
                palette: modal.palette
                backdrop: dialogLayer.backdrop
                backdropPicture: dialogLayer.backdropPicture
                title: modal.title
                message: modal.message
                buttonLabel: modal.buttonLabel
                onAccepted: modal.closeRequested(modal.dialogId, 1)
            }
        }
    }
    Component {
        id: updateModal

        DialogModal {
            id: modal
            palette: dialogLayer.palette
            anchors.fill: parent

            AppUpdateDialog {
                objectName: "appUpdateDialog"
                width: parent.width
                palette: modal.palette
                updateRequired: modal.updateRequired
                message: modal.message
                latestVersion: modal.latestVersion
                onUpdateRequested: modal.updateRequested(modal.dialogId)
                onLaterRequested: modal.closeRequested(modal.dialogId, 0)
            }
        }
    }
}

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

    // The entries on screen, by id: one that left `dialogs` stays, closing,
    // until its fade-out ends, so the others keep their delegates.
    ListModel {
        id: open
    }

    function row(entry: var): var {
        return {
            "dialogId": Number(entry.id),
            "kind": String(entry.kind ?? ""),
            "updateRequired": entry.required === true,
            "title": String(entry.title ?? ""),
            "message": String(entry.message ?? ""),
            "buttonLabel": String(entry.buttonLabel ?? ""),
            "latestVersion": String(entry.latestVersion ?? ""),
            "closing": false
        };
    }
    function indexOf(dialogId: int): int {
        for (let i = 0; i < open.count; ++i) {
            if (open.get(i).dialogId === dialogId)
                return i;
        }
        return -1;
    }
    function sync() {
        const wanted = {};
        for (const entry of dialogLayer.dialogs)
            wanted[Number(entry.id)] = entry;
        for (let i = 0; i < open.count; ++i) {
            const id = open.get(i).dialogId;
            if (!(id in wanted))
                open.setProperty(i, "closing", true);
        }
        for (const entry of dialogLayer.dialogs) {
            const i = indexOf(Number(entry.id));
            if (i < 0)
                open.append(row(entry));
            else
                open.set(i, row(entry));
        }
        Qt.callLater(focusTop);
    }
    function drop(dialogId: int) {
        const i = indexOf(dialogId);
        if (i >= 0)
            open.remove(i);
        focusTop();
    }
    // The top dialog that is not closing takes the keys.
    function focusTop() {
        for (let i = stack.count - 1; i >= 0; --i) {
            const modal = stack.itemAt(i);
            if (modal && !modal.closing) {
                modal.forceActiveFocus();
                return;
            }
        }
    }

    onDialogsChanged: sync()
    Component.onCompleted: sync()

    Repeater {
        id: stack
        model: open

        DialogModal {
            width: dialogLayer.width
            height: dialogLayer.height
            palette: dialogLayer.palette
            backdrop: dialogLayer.backdrop
            backdropPicture: dialogLayer.backdropPicture
            onCloseRequested: (dialogId, result) => dialogLayer.closeRequested(dialogId, result)
            onUpdateRequested: dialogId => dialogLayer.updateRequested(dialogId)
            // Later: removing the entry destroys this delegate.
            onFinished: dialogId => Qt.callLater(dialogLayer.drop, dialogId)
        }
    }
}

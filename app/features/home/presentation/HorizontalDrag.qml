import QtQuick

// A horizontal drag on its parent, reported as steps: where it began (in
// the parent), each movement since the last, and how it ended: released
// with a velocity (px/s), or taken away (canceled). Vertical movement never
// starts one; taps pass through.
DragHandler {
    id: drag

    signal dragStarted(real startX)
    signal dragUpdated(real delta)
    signal dragEnded(real velocity)
    signal dragCanceled

    property real lastX: 0
    property real releaseVelocity: 0
    property bool wasCanceled: false

    // The handler turns inactive before it says whether the grab was taken
    // away, so the end is decided once both are known.
    function finish() {
        if (wasCanceled)
            dragCanceled();
        else
            dragEnded(releaseVelocity);
    }

    target: null
    yAxis.enabled: false
    onActiveChanged: {
        if (active) {
            lastX = 0;
            wasCanceled = false;
            dragStarted(centroid.pressPosition.x);
        } else {
            releaseVelocity = centroid.velocity.x;
            settle.restart();
        }
    }
    onTranslationChanged: {
        if (!active)
            return;
        const delta = translation.x - lastX;
        lastX = translation.x;
        if (delta !== 0)
            dragUpdated(delta);
    }
    onCanceled: wasCanceled = true

    // Fires on the next animation tick, after the grab change is known.
    property Timer settle: Timer {
        interval: 0
        onTriggered: drag.finish()
    }
}

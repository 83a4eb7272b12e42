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
    property bool released: false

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
            released = false;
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
    // Only a drag taken away counts: a release ungrabs first and may then
    // report a cancel of the grab it already gave up.
    onGrabChanged: (transition, point) => {
        if (transition === PointerDevice.UngrabExclusive)
            released = true;
        else if (transition === PointerDevice.CancelGrabExclusive && !released)
            wasCanceled = true;
    }

    // Fires on the next animation tick, after the grab change is known.
    property Timer settle: Timer {
        interval: 0
        onTriggered: drag.finish()
    }
}

import QtQuick

// The invisible strip along the left edge, below the menu button, where a
// horizontal drag opens the sidebar. Taps pass through; while the sidebar
// is open at all it takes no pointer events, so the sidebar beneath stays
// usable.
Item {
    id: strip

    property real menuValue: 0
    property real topInset: 0
    // The window's width.
    property real screenWidth: 390

    // From where the drag began (in the screen), the screen's width; the
    // step since the last update; the release velocity (px/s).
    signal dragStarted(real startX, real width)
    signal dragUpdated(real delta)
    signal dragEnded(real velocity)
    signal dragCanceled

    x: 0
    y: topInset + 60
    width: Math.min(0.18 * screenWidth, 88)
    height: parent ? parent.height - y : 0
    enabled: menuValue <= 0

    HorizontalDrag {
        onDragStarted: startX => strip.dragStarted(strip.x + startX, strip.screenWidth)
        onDragUpdated: delta => strip.dragUpdated(delta)
        onDragEnded: velocity => strip.dragEnded(velocity)
        onDragCanceled: strip.dragCanceled()
    }
}

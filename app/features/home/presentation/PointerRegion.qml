import QtQuick

// A tappable element of the home screen: the hand cursor over it, a button
// for accessibility, Space or Enter when it has the keyboard focus. Taps
// pass through to the screen's own drag handling until they move.
Item {
    id: region

    property string accessibleName
    signal tapped

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: region.tapped()
    Keys.onSpacePressed: region.tapped()
    Keys.onReturnPressed: region.tapped()
    Keys.onEnterPressed: region.tapped()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: region.tapped()
    }
}

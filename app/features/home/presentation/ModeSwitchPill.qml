import QtQuick
import Corvanta.Ui
import Corvanta.Features.Home

// The light/dark switch: a glass pill whose knob follows the theme, a tap
// to toggle, or a drag of the knob. The screen decides: after a drag the
// pill asks for the mode it ended on and, when the screen refused, slides
// back to the theme shown.
GlassPanel {
    id: pill

    required property bool dark
    // 0 light .. 1 dark; the knob's place, set from `dark` once and then
    // moved only by the animation and the drag.
    property real value: 0
    property bool dragging: false
    // Set once the knob stands at the first theme; changes before that are
    // not animated.
    property bool ready: false
    // A drag's answer still to check: -1 none, else the mode asked for.
    property int awaiting: -1

    signal toggleRequested
    signal modeRequested(bool dark)

    function animateToMode(toDark) {
        knob.stop();
        knob.to = toDark ? 1 : 0;
        knob.start();
    }
    function handleDragStart() {
        knob.stop();
        dragging = true;
    }
    function handleDragUpdate(delta) {
        value = Math.min(1, Math.max(0, value + delta / 40));
    }
    function handleDragEnd(velocity) {
        const target = Math.abs(velocity) >= 220 ? velocity > 0 : value >= 0.5;
        dragging = false;
        animateToMode(target);
        awaiting = target ? 1 : 0;
        modeRequested(target);
        nextFrame.restart();
    }
    function handleDragCancel() {
        dragging = false;
        animateToMode(dark);
    }
    // One frame after the request the screen's theme says whether it took
    // the change (it refuses during its theme lock).
    function checkRefusal() {
        if (awaiting < 0)
            return;
        const asked = awaiting === 1;
        awaiting = -1;
        if (visible && dark !== asked)
            animateToMode(dark);
    }

    objectName: "modeSwitch"
    fixedWidth: 80
    fixedHeight: 40
    borderRadius: 20
    blurSigma: 18
    fillColor: dark ? "#12000000" : "#071D302B"
    borderColor: dark ? "#3DFFFFFF" : "#2FFFFFFF"
    borderWidth: 0.7
    shadows: GlassShadow {
        color: Qt.rgba(0, 0, 0, 0.22)
        offset: Qt.point(0, 10)
        blurRadius: 18
    }
    Component.onCompleted: {
        value = dark ? 1 : 0;
        ready = true;
    }
    onDarkChanged: {
        if (ready && !dragging)
            animateToMode(dark);
    }

    ModeSwitchContent {
        value: pill.value
    }

    Timer {
        id: nextFrame
        interval: 0
        onTriggered: pill.checkRefusal()
    }

    NumberAnimation {
        id: knob
        target: pill
        property: "value"
        duration: 300
        easing.type: Easing.OutCubic
    }

    PointerRegion {
        anchors.fill: parent
        accessibleName: pill.dark ? "Светлая тема" : "Тёмная тема"
        onTapped: pill.toggleRequested()

        HorizontalDrag {
            onDragStarted: pill.handleDragStart()
            onDragUpdated: delta => pill.handleDragUpdate(delta)
            onDragEnded: velocity => pill.handleDragEnd(velocity)
            onDragCanceled: pill.handleDragCancel()
        }
    }
}

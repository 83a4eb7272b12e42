import QtQuick
import "HomeCurves.js" as Curves

// The switch's inside at knob value v (0 light .. 1 dark): the knob slides
// from left to right while the sun rises into view and the moon sinks out
// below the pill's clipped edge.
Item {
    id: content

    property real value: 0

    width: 80
    height: 40

    Image {
        objectName: "modeSun"
        x: 4
        y: Curves.lerp(40, 4, content.value)
        width: 32
        height: 32
        sourceSize.width: 32
        sourceSize.height: 32
        source: "qrc:/corvanta/home/home_sun.svg"
    }
    Image {
        objectName: "modeMoon"
        x: content.width - 4 - width
        y: Curves.lerp(4, 40, content.value)
        width: 32
        height: 32
        sourceSize.width: 32
        sourceSize.height: 32
        source: "qrc:/corvanta/home/home_moon.svg"
    }
    Rectangle {
        objectName: "modeKnob"
        x: Curves.lerp(4, 44, content.value)
        y: 4
        width: 32
        height: 32
        radius: 16
        color: Curves.lerpColor(Qt.color("#FFFFFAF6"), Qt.color("#FF030D1E"), content.value)
    }
}

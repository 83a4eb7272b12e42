import QtQuick
import Corvanta.Ui
import Corvanta.Features.Home

// The power button and its caption, a column centred on the section. The
// pulse, the glass and the inner disc share one centre and may overflow the
// D x D button by 54 on each side.
Item {
    id: section

    required property bool connected
    required property bool busy
    required property bool dark
    required property color accent
    // D and d.
    required property real outerDiameter
    required property real innerDiameter
    // What the glass blurs, and its still picture for the software renderer.
    property Item backdrop: null
    property url backdropPicture

    signal toggleRequested

    // The centre's content; each change among the three cross-fades.
    readonly property string content: busy ? "spinner" : (connected ? "on" : "off")

    function handleTap() {
        if (!connected)
            pulse.pulseOnce();
        toggleRequested();
    }

    width: outerDiameter
    height: outerDiameter + 12 + caption.height

    PowerPulseLoop {
        id: pulse
        objectName: "powerPulse"
        connected: section.connected
    }

    PointerRegion {
        id: button
        objectName: "powerButton"
        width: section.outerDiameter
        height: section.outerDiameter
        enabled: !section.busy
        accessibleName: section.connected ? "Выключить Corvanta" : "Включить Corvanta"
        onTapped: section.handleTap()

        PowerPulsePainter {
            id: pulsePainter
            objectName: "powerPulsePainter"
            anchors.centerIn: parent
            width: section.outerDiameter + 108
            height: width
            progress: pulse.value
            color: disc.color
            radius: section.outerDiameter / 2
            visible: pulse.value > 0

            Rectangle {
                objectName: "powerPulseRing"
                anchors.centerIn: parent
                // On the button's own centre, not rounded to a whole pixel.
                anchors.alignWhenCentered: false
                width: 2 * pulsePainter.ringRadius
                height: width
                radius: width / 2
                color: pulsePainter.ringColor
                antialiasing: true
                visible: pulsePainter.ringRadius > 0
            }
        }

        GlassPanel {
            objectName: "powerGlass"
            anchors.centerIn: parent
            fixedWidth: section.outerDiameter
            fixedHeight: section.outerDiameter
            borderRadius: section.outerDiameter
            blurSigma: 30
            fillColor: "#04FFFFFF"
            borderColor: "#4AFFFFFF"
            borderWidth: 0.8
            backdrop: section.backdrop
            backdropPicture: section.backdropPicture
            coveredRadius: disc.radius
            shadows: GlassShadow {
                color: Qt.rgba(0, 0, 0, 0.18)
                offset: Qt.point(0, 18)
                blurRadius: 28
            }
        }

        GlassBoxShadow {
            objectName: "powerDiscShadow"
            anchors.fill: disc
            radius: disc.radius
            coveredRadius: disc.radius
            shadows: GlassShadow {
                color: Qt.rgba(0, 0, 0, 0.05)
                offset: Qt.point(0, 10)
                blurRadius: 18
            }
        }

        Disc {
            id: disc
            objectName: "powerDisc"
            readonly property real radius: width / 2
            anchors.centerIn: parent
            width: section.innerDiameter
            height: width
            color: section.dark ? "#FF030D1E" : "#FFFFFAF6"
            Behavior on color {
                ColorAnimation {
                    duration: 420
                }
            }

            CentreSlot {
                shown: section.content === "spinner"
                CorvantaSpinner {
                    objectName: "power-spinner"
                    anchors.fill: parent
                    size: 36
                    color: section.accent
                }
            }
            CentreSlot {
                shown: section.content === "on"
                TintedIcon {
                    objectName: "powerOnIcon"
                    anchors.fill: parent
                    source: "qrc:/corvanta/home/power_on.svg"
                    color: section.accent
                }
            }
            CentreSlot {
                shown: section.content === "off"
                TintedIcon {
                    objectName: "powerOffIcon"
                    anchors.fill: parent
                    source: "qrc:/corvanta/home/power_off.svg"
                    color: section.accent
                }
            }
        }
    }

    Text {
        id: caption
        objectName: "powerCaption"
        anchors.horizontalCenter: parent.horizontalCenter
        y: section.outerDiameter + 12
        text: section.connected ? "Corvanta ON" : "Corvanta OFF"
        color: section.connected ? "#FF38FF34" : "#E6FFFFFF"
        font.family: "Inter"
        font.pixelSize: 16
        font.weight: Font.Normal
        font.letterSpacing: 0.32
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1.2
        // The one-pixel drop shadow under the caption.
        style: Text.Raised
        styleColor: "#80000000"
    }

    // 36 x 36 in the disc's centre: fades in (ease-out) growing from 0.92,
    // fades out (ease-in); hidden once faded, so a spinner stops its clock.
    component CentreSlot: Item {
        id: slot

        required property bool shown

        anchors.centerIn: parent
        width: 36
        height: 36
        opacity: shown ? 1 : 0
        visible: opacity > 0
        onShownChanged: {
            if (shown)
                grow.restart();
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 180
                easing.type: slot.shown ? Easing.OutCubic : Easing.InCubic
            }
        }
        NumberAnimation {
            id: grow
            target: slot
            property: "scale"
            from: 0.92
            to: 1
            duration: 180
            easing.type: Easing.OutCubic
        }
    }
}

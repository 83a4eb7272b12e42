import QtQuick
import Corvanta.Ui

// The season field under two glass panels, as the home screen lays them
// out at 390 x 844: the power button's disc and the theme switch. Used
// only for screenshots and the effects' UI test.
Item {
    id: page

    required property url picture
    required property int mode

    width: 390
    height: 844

    Item {
        id: scene
        anchors.fill: parent

        Image {
            anchors.centerIn: parent
            source: page.picture
            smooth: true
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.02) }
                GradientStop { position: 0.36; color: "transparent" }
                GradientStop { position: 0.72; color: Qt.rgba(0, 0, 0, 0.18) }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.26) }
            }
        }

        SeasonParticleField {
            objectName: "field"
            anchors.fill: parent
            mode: page.mode
        }
    }

    GlassPanel {
        objectName: "powerGlass"
        x: (page.width - width) / 2
        y: 0.327 * page.height
        fixedWidth: 248
        fixedHeight: 248
        borderRadius: 248
        blurSigma: 30
        fillColor: "#04FFFFFF"
        borderColor: "#4AFFFFFF"
        borderWidth: 0.8
        backdrop: scene
        backdropPicture: page.picture
        shadows: GlassShadow {
            color: Qt.rgba(0, 0, 0, 0.18)
            offset: Qt.point(0, 18)
            blurRadius: 28
        }
    }

    Rectangle {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 0.327 * page.height + 124 - page.height / 2
        width: 200
        height: 200
        radius: 100
        color: page.mode === SeasonParticleField.SummerDark ? "#030D1E" : "#FFFAF6"
    }

    GlassPanel {
        objectName: "switchGlass"
        x: (page.width - width) / 2
        y: page.height - 34 - height
        fixedWidth: 80
        fixedHeight: 40
        borderRadius: 20
        blurSigma: 18
        fillColor: page.mode === SeasonParticleField.SummerDark ? "#12000000" : "#071D302B"
        borderColor: page.mode === SeasonParticleField.SummerDark ? "#3DFFFFFF" : "#2FFFFFFF"
        borderWidth: 0.7
        backdrop: scene
        backdropPicture: page.picture
        shadows: GlassShadow {
            color: Qt.rgba(0, 0, 0, 0.22)
            offset: Qt.point(0, 10)
            blurRadius: 18
        }

        Rectangle {
            x: page.mode === SeasonParticleField.SummerDark ? 44 : 4
            y: 4
            width: 32
            height: 32
            radius: 16
            color: page.mode === SeasonParticleField.SummerDark ? "#030D1E" : "#FFFAF6"
        }
    }
}

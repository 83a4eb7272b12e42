import QtQuick
import Corvanta.Ui
import Corvanta.Features.Home

// What the glass blurs, bottom to top: the background picture with its
// shade (one layer) and the season particles. A new picture or mode
// cross-fades over 520 ms (incoming ease-out-cubic, outgoing
// ease-in-cubic); the faded-out layer is hidden, so its particle clock
// stops.
Item {
    id: backdrop

    required property url picture
    // SeasonParticleField.Mode.
    required property int mode

    property HomeBackgroundPicture pictureIn: pictureA
    property HomeBackgroundPicture pictureOut: pictureB
    property SeasonParticleField fieldIn: fieldA
    property SeasonParticleField fieldOut: fieldB
    // The first picture and mode are shown at once, without a fade.
    property bool ready: false

    Component.onCompleted: {
        pictureA.source = picture;
        fieldA.mode = mode;
        ready = true;
    }
    onPictureChanged: {
        if (!ready || pictureIn.source === picture)
            return;
        const next = pictureIn === pictureA ? pictureB : pictureA;
        next.source = picture;
        pictureOut = pictureIn;
        pictureIn = next;
        pictureFade.restart();
    }
    onModeChanged: {
        if (!ready || fieldIn.mode === mode)
            return;
        const next = fieldIn === fieldA ? fieldB : fieldA;
        next.mode = mode;
        fieldOut = fieldIn;
        fieldIn = next;
        fieldFade.restart();
    }

    BackgroundPicture {
        id: pictureA
        objectName: "homeBackground"
    }
    BackgroundPicture {
        id: pictureB
        objectName: "homeBackgroundB"
        opacity: 0
    }

    SeasonParticleField {
        id: fieldA
        objectName: "homeParticles"
        anchors.fill: parent
        visible: opacity > 0
    }
    SeasonParticleField {
        id: fieldB
        objectName: "homeParticlesB"
        anchors.fill: parent
        opacity: 0
        visible: opacity > 0
    }

    ParallelAnimation {
        id: pictureFade
        NumberAnimation {
            target: backdrop.pictureIn
            property: "opacity"
            to: 1
            duration: 520
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: backdrop.pictureOut
            property: "opacity"
            to: 0
            duration: 520
            easing.type: Easing.InCubic
        }
    }
    ParallelAnimation {
        id: fieldFade
        NumberAnimation {
            target: backdrop.fieldIn
            property: "opacity"
            to: 1
            duration: 520
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            target: backdrop.fieldOut
            property: "opacity"
            to: 0
            duration: 520
            easing.type: Easing.InCubic
        }
    }

    component BackgroundPicture: HomeBackgroundPicture {
        anchors.fill: parent
        visible: opacity > 0
    }
}

import QtQuick

// The sidebar's page change: 220 ms, the incoming page easing out, the
// outgoing one easing in.
NumberAnimation {
    property bool incoming: true

    duration: 220
    easing.type: incoming ? Easing.OutCubic : Easing.InCubic
}

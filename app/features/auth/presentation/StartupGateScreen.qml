import QtQuick

// "/splash": the start-up background until the start-up screen is built.
Rectangle {
    objectName: "startupGateScreen"

    property QtObject theme

    anchors.fill: parent
    color: "#163A2F"
}

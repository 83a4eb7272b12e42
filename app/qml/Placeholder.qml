import QtQuick

// Drawn until the real start-up screen exists.
Rectangle {
    objectName: "placeholder"
    anchors.fill: parent
    color: "#F5F5F5"

    Text {
        objectName: "placeholderTitle"
        anchors.centerIn: parent
        text: "Corvanta"
        font.pixelSize: 32
        color: "#3F51B5"
    }
}

import QtQuick
import Corvanta.Ui

// The word mark: "Corvanta" in Instrument Serif regular and "ON" in its
// italic, on one centred line exactly fontSize high.
Text {
    id: logo

    property real fontSize: 32

    color: "white"
    text: "Corvanta<i>ON</i>"
    textFormat: Text.StyledText
    font.family: "Instrument Serif"
    font.weight: Font.Normal
    font.pointSize: Typography.points(logo.fontSize)
    // Line height 1.0: the line box is exactly fontSize high, whatever the
    // face's own ascent and descent.
    height: logo.fontSize
    lineHeightMode: Text.FixedHeight
    lineHeight: logo.fontSize
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.NoWrap
    maximumLineCount: 1
}

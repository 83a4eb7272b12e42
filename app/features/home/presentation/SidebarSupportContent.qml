import QtQuick

// The support page: the message field taking the page's height.
Item {
    id: page

    required property HomeUiPalette palette
    property string message
    property bool messageValid: false
    property bool sending: false
    property real topInset: 0
    property real bottomInset: 0

    signal messageEdited(string text)
    signal submitRequested

    SupportMessageField {
        objectName: "supportMessageField"
        anchors.fill: parent
        anchors.topMargin: page.topInset + 71.9
        anchors.bottomMargin: 24 + page.bottomInset + 24
        palette: page.palette
        text: page.message
        valid: page.messageValid
        sending: page.sending
        onEdited: text => page.messageEdited(text)
        onSubmitRequested: page.submitRequested()
    }
}

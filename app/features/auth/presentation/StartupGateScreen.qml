import QtQuick
import Corvanta.Features.Auth
import Corvanta.Ui

// "/splash": the consent card on first start, the declined card after a
// refusal, and the logo and spinner (with the error card after a failure)
// while the device session is set up. The controller decides which.
Item {
    id: screen
    objectName: "startupGateScreen"

    required property StartupGateScreenController controller
    required property AppTheme theme

    readonly property int view: controller.view

    anchors.fill: parent

    Image {
        objectName: "startupBackground"
        anchors.fill: parent
        source: "qrc:/corvanta/images/preloader_bg.png"
        fillMode: Image.PreserveAspectCrop
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignBottom
        smooth: true
    }
    // Transparent down to 42 % of the height, then darker towards the bottom.
    Rectangle {
        objectName: "startupShade"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 0.42; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 0.72; color: Qt.rgba(0, 0, 0, 0.08) }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.20) }
        }
    }

    ConsentCard {
        objectName: "consentCard"
        anchors.fill: parent
        visible: screen.view === StartupGateScreenController.Consent
        onPrivacyPolicyRequested: screen.controller.openPrivacyPolicy()
        onAccepted: screen.controller.acceptConsent()
        onDeclined: screen.controller.declineConsent()
    }
    DeclinedCard {
        objectName: "declinedCard"
        anchors.fill: parent
        visible: screen.view === StartupGateScreenController.Declined
        onBackRequested: screen.controller.backToConsent()
    }
    LoadingView {
        objectName: "loadingView"
        anchors.fill: parent
        visible: screen.view === StartupGateScreenController.Loading
                 || screen.view === StartupGateScreenController.Error
    }
    ErrorCard {
        objectName: "errorCard"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 28
        visible: screen.view === StartupGateScreenController.Error
        text: screen.controller.errorText
        onRetryRequested: screen.controller.retry()
    }
}

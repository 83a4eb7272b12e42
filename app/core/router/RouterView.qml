import QtQuick
import Corvanta.Router
import Corvanta.Ui

// Draws the page the router names. The router makes each page with its
// controller; on each navigation the new page plays its route's forward
// transition and the old one its reverse transition (above the new page,
// then destroyed, and its controller with it). A page whose location did
// not change is never rebuilt, so it keeps its state.
Item {
    id: view

    required property RouterHost router
    required property AppTheme theme
    property Item current: null

    clip: true

    Component {
        id: errorPageComponent
        ErrorPage {}
    }

    NumberAnimation {
        id: enterAnimation
        property: "opacity"
        from: 0
        to: 1
    }

    NumberAnimation {
        id: exitAnimation
        property: "opacity"
        from: 1
        to: 0
        onFinished: {
            if (target)
                target.destroy()
            target = null
        }
    }

    function finishRunning() {
        if (enterAnimation.running) {
            enterAnimation.stop()
            enterAnimation.target.opacity = 1
        }
        if (exitAnimation.running) {
            exitAnimation.stop()
            if (exitAnimation.target)
                exitAnimation.target.destroy()
            exitAnimation.target = null
        }
    }

    function createPage(): Item {
        const page = view.router.errorPage ? null : view.router.createPage(view, { theme: view.theme })
        return page ? page : errorPageComponent.createObject(view, { theme: view.theme, text: view.router.errorText })
    }

    function navigate() {
        finishRunning()
        const previous = current
        const next = createPage()
        current = next
        if (router.enterDuration > 0) {
            next.opacity = 0
            enterAnimation.target = next
            enterAnimation.duration = router.enterDuration
            enterAnimation.easing.type = Easing[router.enterEasing]
            enterAnimation.start()
        }
        if (!previous)
            return
        if (router.exitDuration > 0) {
            previous.z = 1
            exitAnimation.target = previous
            exitAnimation.duration = router.exitDuration
            exitAnimation.easing.type = Easing[router.exitEasing]
            exitAnimation.start()
        } else {
            previous.destroy()
        }
    }

    Connections {
        target: view.router
        function onNavigated() { view.navigate() }
    }

    Component.onCompleted: if (router.location !== "") navigate()
}

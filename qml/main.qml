import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "VaroCompanents"
import "VaroCompanents/objectnames.js" as Names
import "VaroCompanents/varologic.js" as Logic

ApplicationWindow {
    id: window

    property int footerHeight: 50
    property int headerHeight: 70
    property int pageHeaderHeight: 40

    function screenAt(index) {
        var screens = Qt.application.screens
        return index >= 0 && index < screens.length ? screens[index] : screens[0]
    }

    // The window also takes the screen's size itself: a post's X session may run without a window manager,
    // and then nobody else makes a full-screen or maximised window cover the screen.
    function showWindow() {
        var target = screenAt(serviceSettings.screen)
        x = target.virtualX
        y = target.virtualY
        width = Math.max(minimumWidth, target.width)
        height = Math.max(minimumHeight, target.height)
        if (serviceSettings.isFullScreen)
            showFullScreen()
        else
            showMaximized()
    }

    function updateBarSizes() {
        var sizes = Logic.barSizes(height)
        footerHeight = sizes.footer
        headerHeight = sizes.header
        pageHeaderHeight = sizes.pageHeader
    }

    function showDefaultPage() {
        footerView.currentButton = serviceSettings.defaultPageIndex + 1
        pageStack.currentIndex = serviceSettings.defaultPageIndex
    }

    function showError(text) {
        errorDialog.popup(text)
    }

    objectName: Names.names.mainWindow
    // A start size inside the minimum: without it the window starts empty-sized and the scene graph of
    // Qt 6.4 fails on the first frame under X servers without a window manager.
    width: 1024
    height: 768
    minimumWidth: 1024
    minimumHeight: 768
    visible: true
    title: qsTr("Арм охранника в.") + arm_version
    screen: screenAt(serviceSettings.screen)

    Component.onCompleted: {
        showWindow()
        showDefaultPage()
        updateBarSizes()
    }

    onHeightChanged: updateBarSizes()

    onClosing: function (close) {
        if (!serviceSettings.isAcceptClose)
            close.accepted = false
    }

    Shortcut {
        sequence: "F5"
        onActivated: {
            window.close()
            app.loadQml()
        }
    }

    header: HeaderView {
        id: headerView
        objectName: Names.names.header
        height: window.headerHeight
        enabled: app.isAuthorized && app.isServerConnected
    }

    footer: FooterView {
        id: footerView
        objectName: Names.names.footer
        height: window.footerHeight
        enabled: app.isAuthorized && app.isServerConnected
        onPageButtonClicked: function (buttonId) {
            pageStack.currentIndex = buttonId - 1
        }
    }

    StackLayout {
        id: pageStack
        objectName: Names.names.pageStack
        anchors.fill: parent

        // A page is made the first time it is shown and kept from then on: the window comes up with the one
        // page it shows.
        function makeCurrentPage() {
            var page = children[currentIndex]
            if (page && page.take)
                page.take()
        }

        onCurrentIndexChanged: makeCurrentPage()
        Component.onCompleted: makeCurrentPage()

        // Given by their files: a page nobody turns to is not even compiled.
        OnDemandPage {
            id: journalPage
            source: Qt.resolvedUrl("Pages/CheckPointJournal.qml")
            initialProperties: ({ headerHeight: window.pageHeaderHeight })
        }
        // The keys page: the key desk where the post keeps keys, else an empty pane.
        Item {
            function take() {
                if (keyDesk)
                    keyDeskPage.take()
            }
            Pane {
                objectName: Names.names.keyEmptyPage
                anchors.fill: parent
                visible: !keyDesk
            }
            OnDemandPage {
                id: keyDeskPage
                anchors.fill: parent
                visible: !!keyDesk
                source: Qt.resolvedUrl("Pages/KeyDeskPage.qml")
            }
        }
        OnDemandPage {
            source: Qt.resolvedUrl("Pages/GuestsPage.qml")
            initialProperties: ({ objectName: Names.names.guestsPage })
        }
        OnDemandPage {
            source: Qt.resolvedUrl("Pages/ClientInBuildingJournal.qml")
        }
    }

    Binding {
        target: journalPage.page
        property: "headerHeight"
        value: window.pageHeaderHeight
        when: journalPage.page !== null
    }

    // A new key claim, over whatever page is shown; a click turns to the key desk.
    Rectangle {
        id: keyClaimBanner

        property string claims: ""

        objectName: Names.names.keyClaimBanner
        visible: claims !== ""
        anchors.top: pageStack.top
        anchors.topMargin: 8
        anchors.horizontalCenter: pageStack.horizontalCenter
        width: Math.min(pageStack.width - 40, 700)
        height: keyClaimText.implicitHeight + 24
        z: 5
        radius: 8
        color: "#fbe3c8"
        border.color: Style.colorItemBusyBackground
        border.width: 2

        Label {
            id: keyClaimText
            anchors.fill: parent
            anchors.margins: 12
            text: qsTr("Новая заявка на ключ:") + "\n" + keyClaimBanner.claims
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pointSize: Style.fontSizeXL
        }
        MouseArea {
            anchors.fill: parent
            // Above the page blocker: only a signed-in guard turns to the desk from here.
            enabled: app.isAuthorized && app.isServerConnected
            onClicked: {
                keyClaimBanner.claims = ""
                app.updateSessionTime()
                footerView.currentButton = 2
                pageStack.currentIndex = 1
            }
        }
    }

    Connections {
        target: keyDesk
        ignoreUnknownSignals: true
        function onNewClaim(text) {
            keyClaimBanner.claims = text
            alertSound.play()
        }
        function onExitAnnounced(text) {
            alertSound.play()
        }
    }

    // Nobody may act on a page at an empty post or while the server is gone: over the page area the two
    // panels take every click, touch and wheel turn, also beside them.
    MouseArea {
        objectName: Names.names.pageInputBlocker
        anchors.fill: pageStack
        visible: !app.isAuthorized || !app.isServerConnected
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: function (wheel) { wheel.accepted = true }
    }

    NeedAuthCompanent {
        objectName: Names.names.signInPanel
        anchors.centerIn: parent
        width: 640
        height: parent.height - 20
        opacity: 0.8
        visible: !app.isAuthorized && app.isServerConnected
        pauseSeconds: app.pinPauseSeconds
        onPinEntered: function (pin) {
            app.authByPin(pin)
        }
    }

    ServerDisconnectedCompanent {
        objectName: Names.names.disconnectedPanel
        anchors.centerIn: parent
        width: 640
        height: parent.height / 2
        opacity: 0.9
        visible: !app.isServerConnected
        errorText: app.lastServerError
    }

    Popup {
        id: sessionNotice
        background: VaroPopupBackground {}
        objectName: Names.names.sessionNotice
        anchors.centerIn: Overlay.overlay
        contentItem: VaroCaptionLabel {
            text: qsTr("Время сессии истекло!")
        }
        // The session ends on the notice's own clock, not when its closing transition has played out: a
        // window that draws slowly (or not at all) must not keep a guard's session open.
        property bool sessionEnded: false
        readonly property int shownFor: 3000
        function endSession() {
            if (!sessionEnded) {
                sessionEnded = true
                app.closeSession()
            }
        }
        onAboutToShow: {
            sessionEnded = false
            sessionNoticeTimer.restart()
        }
        onClosed: {
            sessionNoticeTimer.stop()
            endSession()
        }

        WallClockTimer {
            id: sessionNoticeTimer
            interval: sessionNotice.shownFor
            onTriggered: {
                sessionNotice.endSession()
                sessionNotice.close()
            }
        }
    }

    VaroPopupMessageDialog {
        id: errorDialog
        objectName: Names.names.errorDialog
        title: qsTr("Ошибка")
        messageText: qsTr("Данные не найдены!!!")
    }

    // Made at the first alert, which it then plays once its sound is read.
    Loader {
        id: alertSound

        property bool isPlayWanted: false

        function play() {
            if (item) {
                item.play()
            } else {
                isPlayWanted = true
                active = true
            }
        }

        active: false
        source: "VaroCompanents/AlertSound.qml"
        onLoaded: {
            if (isPlayWanted)
                item.play()
            isPlayWanted = false
        }
    }

    Connections {
        target: app

        function onAuth(isAuthorized, errText) {
            if (isAuthorized) {
                window.showDefaultPage()
                errorDialog.close()
            } else {
                window.showError(errText)
            }
        }
        function onError(appErrorText) {
            console.debug(appErrorText)
            window.showError(appErrorText)
        }
        function onSessionTimeout() {
            sessionNotice.open()
        }
        function onSessionClosed() {
            window.showDefaultPage()
        }
        function onDefaultPageTimeout() {
            window.showDefaultPage()
        }
        function onShowEasterEgg(newText) {
            headerView.showEasterEgg(newText)
        }
        function onAlertFound() {
            alertSound.play()
        }
    }

    Connections {
        target: serviceSettings
        function onScreenChanged() {
            window.screen = window.screenAt(serviceSettings.screen)
            window.showWindow()
        }
    }

    Connections {
        target: udlReader
        function onUdlReaderError(errText) {
            window.showError(errText)
        }
    }
}

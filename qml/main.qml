import QtQuick
import QtQuick.Window

// Until the full scene lands: the window shows whether the server is reachable and who is signed in.
Window {
    id: window
    objectName: "mainWindow"
    width: 1024
    height: 768
    visible: true
    title: qsTr("Пост охраны") + " " + arm_version

    property string lastAuthText: ""

    Connections {
        target: app
        function onAuth(isAuthorized, errText) {
            window.lastAuthText = isAuthorized ? "" : errText
            authTextTimer.restart()
        }
        function onSessionTimeout() {
            app.closeSession()
        }
    }

    Timer {
        id: authTextTimer
        interval: 3000
        onTriggered: window.lastAuthText = ""
    }

    Column {
        anchors.centerIn: parent
        spacing: 24

        Text {
            objectName: "zoneText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: app.currentZoneName
            font.pixelSize: 24
        }
        Text {
            objectName: "connectionText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: app.isServerConnected ? qsTr("Сервер приложений доступен")
                                        : qsTr("Нет связи с сервером приложений") + (app.lastServerError.length > 0
                                                                                     ? ": " + app.lastServerError : "")
            color: app.isServerConnected ? "#1b5e20" : "#b71c1c"
            font.pixelSize: 24
        }
        Text {
            objectName: "signInText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: app.isAuthorized ? qsTr("На посту: %1").arg(app.fio)
                                   : qsTr("Приложите карту или палец, чтобы начать работу")
            font.pixelSize: 32
        }
        Text {
            objectName: "authErrorText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            text: window.lastAuthText
            color: "#b71c1c"
            font.pixelSize: 20
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: true
        onPositionChanged: app.updateSessionTime()
    }
}

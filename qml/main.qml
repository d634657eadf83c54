import QtQuick
import QtQuick.Window

Window {
    id: window
    objectName: "mainWindow"
    width: 1024
    height: 768
    visible: true
    title: qsTr("Пост охраны")

    Text {
        anchors.centerIn: parent
        text: qsTr("Рабочее место охранника")
        font.pixelSize: 32
    }
}

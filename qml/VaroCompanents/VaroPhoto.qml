import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

Pane {
    id: photo

    property alias imageSource: image.source
    property alias imageSourceSize: image.sourceSize

    signal photoClicked()

    contentWidth: image.implicitWidth
    contentHeight: image.implicitHeight

    Image {
        id: image
        anchors.fill: parent
        anchors.margins: 1
        source: "../images/unknow.svg"
        smooth: true
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        layer.enabled: true
        layer.effect: DropShadow {
            color: "#80000000"
            horizontalOffset: 5
            verticalOffset: 5
            transparentBorder: true
        }

        MouseArea {
            anchors.fill: parent
            onClicked: photo.photoClicked()
        }
    }
}

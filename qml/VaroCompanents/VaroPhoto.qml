import QtQuick
import QtQuick.Controls

Pane {
    id: photo

    property alias imageSource: image.source
    property alias imageSourceSize: image.sourceSize

    signal photoClicked()

    contentWidth: image.implicitWidth
    contentHeight: image.implicitHeight

    VaroPhotoShadow {
        picture: image
    }

    Image {
        id: image
        anchors.fill: parent
        anchors.margins: 1
        source: "../images/unknow.svg"
        smooth: true
        fillMode: Image.PreserveAspectFit
        asynchronous: true

        MouseArea {
            anchors.fill: parent
            onClicked: photo.photoClicked()
        }
    }
}

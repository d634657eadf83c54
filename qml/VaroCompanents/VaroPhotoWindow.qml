import QtQuick
import QtQuick.Controls
import "varologic.js" as Logic

Dialog {
    id: dialog
    background: VaroPopupBackground {}

    property alias imageSource: image.source
    property bool closeOnClick: true
    readonly property var fittedSize: Logic.photoWindowSize(image.implicitWidth, image.implicitHeight)
    readonly property alias statusText: statusLabel.text

    width: fittedSize.width
    height: fittedSize.height
    anchors.centerIn: Overlay.overlay
    padding: 0

    VaroPhotoShadow {
        picture: image
    }

    Image {
        id: image
        anchors.fill: parent
        anchors.margins: 1
        source: "../images/unknow.svg"
        smooth: true
        antialiasing: true
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        visible: status === Image.Ready

        onStatusChanged: {
            if (status === Image.Error)
                console.warn("photo window: cannot load", String(source).split("?")[0])
        }

        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (dialog.closeOnClick)
                    dialog.close()
            }
        }
    }

    Label {
        id: statusLabel
        anchors.fill: parent
        visible: image.status !== Image.Ready
        text: image.status === Image.Error ? qsTr("Ошибка при получении изображения")
                                           : qsTr("Получение изображения")
        font.pointSize: 32
        fontSizeMode: Text.Fit
        minimumPointSize: 2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }
}

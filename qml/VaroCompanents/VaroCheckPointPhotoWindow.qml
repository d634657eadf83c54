import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "varologic.js" as Logic

// The person's photo beside the checkpoint camera's picture of the passage, one tab each.
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    property alias clientPhotoSource: clientPhoto.imageSource
    property alias checkPointImageSource: cameraPhoto.imageSource
    property string clientTabName: qsTr("Фото")
    property string cameraTabName: qsTr("Камера")
    property bool closeOnClick: true
    readonly property var fittedSize: Logic.checkPointPhotoWindowSize(clientPhoto.imageWidth, clientPhoto.imageHeight,
                                                                      cameraPhoto.imageWidth, cameraPhoto.imageHeight)

    width: fittedSize.width
    height: fittedSize.height
    anchors.centerIn: Overlay.overlay
    padding: 0
    modal: true

    header: TabBar {
        id: tabs
        TabButton { text: dialog.clientTabName }
        TabButton { text: dialog.cameraTabName }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        VaroPhotoFlicable {
            id: clientPhoto
        }
        VaroPhotoFlicable {
            id: cameraPhoto
        }
    }

    // A click that does not scroll closes the dialog.
    TapHandler {
        onTapped: {
            if (dialog.closeOnClick)
                dialog.close()
        }
    }
}

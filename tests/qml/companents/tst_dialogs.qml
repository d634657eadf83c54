import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/VaroCompanents"

Item {
    id: root
    width: 1024
    height: 768

    VaroPopupMessageDialog {
        id: popupDialog
        title: "Ошибка"
        closeInterval: 300
    }

    VaroPhotoWindow {
        id: photoWindow
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function test_popupClosesItself() {
            popupDialog.popup("Нет связи")
            tryVerify(function () { return popupDialog.opened })
            compare(popupDialog.messageText, "Нет связи")
            tryVerify(function () { return !popupDialog.visible }, 2000)
        }

        function test_newTextReplacesOpenOne() {
            popupDialog.popup("первый")
            tryVerify(function () { return popupDialog.opened })
            popupDialog.popup("второй")
            verify(popupDialog.visible)
            compare(popupDialog.messageText, "второй")
            tryVerify(function () { return !popupDialog.visible }, 2000)
        }

        function test_photoWindowReportsBrokenPicture() {
            photoWindow.imageSource = "qrc:/no/such/picture.png"
            photoWindow.open()
            tryCompare(photoWindow, "statusText", "Ошибка при получении изображения")
            photoWindow.close()
        }

        function test_photoWindowFitsPicture() {
            photoWindow.imageSource = "qrc:/qml/images/unknow.svg"
            photoWindow.open()
            tryVerify(function () { return photoWindow.width === 300 && photoWindow.height === 300 })
            photoWindow.close()
        }
    }
}

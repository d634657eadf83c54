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

    VaroConfirmDialog {
        id: confirmDialog
        title: "Эвакуация"
        messageText: "Очистить здание?"
    }

    SignalSpy { id: acceptedSpy; target: confirmDialog; signalName: "accepted" }
    SignalSpy { id: rejectedSpy; target: confirmDialog; signalName: "rejected" }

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

        function findButton(item, text) {
            if (item.text === text && item.clicked !== undefined)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findButton(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }

        function test_confirmDialogButtons_data() {
            return [
                { tag: "yes accepts", button: "Да", accepted: 1, rejected: 0 },
                { tag: "cancel rejects", button: "Отмена", accepted: 0, rejected: 1 }
            ]
        }

        function test_confirmDialogButtons(data) {
            acceptedSpy.clear()
            rejectedSpy.clear()
            confirmDialog.open()
            tryVerify(function () { return confirmDialog.opened })
            var button = findButton(confirmDialog.contentItem, data.button)
            verify(button, data.button)
            mouseClick(button)
            tryVerify(function () { return !confirmDialog.visible })
            compare(acceptedSpy.count, data.accepted)
            compare(rejectedSpy.count, data.rejected)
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

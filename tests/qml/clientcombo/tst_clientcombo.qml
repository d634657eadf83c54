import QtQuick
import QtTest
import Backend 1.0
import "qrc:/qml/VaroCompanents"

Item {
    id: root
    width: 900
    height: 600

    VaroClientCodifierComboBox {
        id: box
        width: 600
        firstEmptyRowText: "Выберите ответственное лицо"
    }

    SignalSpy {
        id: photoSpy
        target: box
        signalName: "photoClicked"
    }

    TestCase {
        name: "VaroClientCodifierComboBox"
        when: windowShown

        function initTestCase() {
            box.refreshData()
            tryVerify(function () { return box.count > 2 }, 10000, "people of the building arrive")
        }

        function init() {
            photoSpy.clear()
        }

        function photo() {
            return box.contentItem.children[0]
        }

        function test_firstRowShowsItsPictureAndNoPhotoClicks() {
            box.currentIndex = 0
            compare(box.currentText, "Выберите ответственное лицо")
            compare(String(box.imageSource), String(box.firstEmptyRowImageUrl))
            mouseClick(photo())
            compare(photoSpy.count, 0)
        }

        function test_personShowsPhotoAndReportsClicks() {
            var withPhoto = -1
            for (var row = 1; row < box.count && withPhoto < 0; ++row) {
                var url = box.model.data(box.model.index(row, 0), ClientCodifiersModel.ClientPhotoUrlRole)
                if (url !== undefined && String(url) !== "")
                    withPhoto = row
            }
            verify(withPhoto > 0, "the demo building has a responsible person with a photo")
            box.currentIndex = withPhoto
            verify(String(box.imageSource) !== String(box.defaultImageUrl))
            mouseClick(photo())
            compare(photoSpy.count, 1)
        }

        function test_varoIndexOfValueFindsBracedId() {
            var id = box.valueAt(1)
            verify(String(id).length === 36)
            compare(box.varoIndexOfValue("{" + id + "}"), 1)
            compare(box.varoIndexOfValue("{00000000-0000-0000-0000-0000000000aa}"), -1)
        }
    }
}

import QtQuick
import QtTest
import VaroStyle 1.0
import "qrc:/qml/VaroCompanents"

Item {
    id: root
    width: 800
    height: 600

    ListModel {
        id: rows
        ListElement { codifierName: "Выберите цель визита"; codifierId: "" }
        ListElement { codifierName: "Совещание"; codifierId: "1b4e28ba-2fa1-11d2-883f-0016d3cca427" }
        ListElement { codifierName: "Доставка"; codifierId: "5" }
        ListElement { codifierName: "Очень длинное название цели визита, которое не помещается"; codifierId: "plain-id" }
    }

    VaroComboBox {
        id: box
        width: 400
        model: rows
        maximumComboLength: 20
    }

    TestCase {
        name: "VaroComboBox"
        when: windowShown

        function test_varoIndexOfValue_data() {
            return [
                { tag: "uuid with braces", value: "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}", index: 1 },
                { tag: "uuid without braces", value: "1b4e28ba-2fa1-11d2-883f-0016d3cca427", index: 1 },
                { tag: "plain id", value: "plain-id", index: 3 },
                { tag: "number found by its text", value: 5, index: 2 },
                { tag: "empty first row", value: "", index: 0 },
                { tag: "unknown uuid", value: "{00000000-0000-0000-0000-0000000000aa}", index: -1 },
                { tag: "unknown text", value: "nothing", index: -1 },
                { tag: "38 characters without braces", value: "x1b4e28ba-2fa1-11d2-883f-0016d3cca427x", index: -1 }
            ]
        }

        function test_varoIndexOfValue(data) {
            compare(box.varoIndexOfValue(data.value), data.index)
        }

        function test_shownTextCut_data() {
            return [
                { tag: "long text cut", row: 3, shown: "Очень длинное наз..." },
                { tag: "short text whole", row: 1, shown: "Совещание" }
            ]
        }

        function test_shownTextCut(data) {
            box.currentIndex = data.row
            compare(box.contentItem.text, data.shown)
            verify(box.contentItem.text.length <= box.maximumComboLength)
        }

        function test_firstRowInAccentColour() {
            box.currentIndex = 0
            verify(Qt.colorEqual(box.contentItem.color, Style.colorAccent))
            box.currentIndex = 1
            verify(!Qt.colorEqual(box.contentItem.color, Style.colorAccent))
        }

        function test_popupListsNames() {
            box.currentIndex = 0
            mouseClick(box)
            tryVerify(function () { return box.popup.opened })
            var list = box.popup.contentItem
            tryVerify(function () { return list.count === 4 })
            compare(list.itemAtIndex(2).contentItem.text, "Доставка")
            box.popup.close()
            tryVerify(function () { return !box.popup.visible })
        }
    }
}

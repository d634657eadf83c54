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

    ListModel {
        id: purposes
        ListElement { codifierName: "Выберите цель визита"; codifierId: "" }
        ListElement { codifierName: "Учебный процесс"; codifierId: "a1" }
        ListElement { codifierName: "Мероприятие"; codifierId: "a2" }
    }

    VaroComboBox {
        id: heldBox
        y: 200
        width: 400
        model: purposes
        displayText: heldValue.displayText
    }

    VaroChoiceHold {
        id: heldValue
        box: heldBox
        givenText: "Олимпиада школьников"
    }

    SignalSpy {
        id: chosenSpy
        target: heldValue
        signalName: "chosen"
    }

    // The list as a reload leaves it: emptied down to its first row, then filled again.
    function reloadPurposes(rows) {
        while (purposes.count > 1)
            purposes.remove(purposes.count - 1)
        for (var i = 0; i < rows.length; ++i)
            purposes.append(rows[i])
    }

    TestCase {
        name: "VaroChoiceHold"
        when: windowShown

        function init() {
            reloadPurposes([{ codifierName: "Учебный процесс", codifierId: "a1" },
                            { codifierName: "Мероприятие", codifierId: "a2" }])
            heldValue.hold(null)
            chosenSpy.clear()
        }

        function test_shownValue_data() {
            return [
                { tag: "nothing held: the first row", value: null, index: 0, shown: "Выберите цель визита" },
                { tag: "a row of the list", value: "a2", index: 2, shown: "Мероприятие" },
                { tag: "a value the list lacks: its given name", value: "b7", index: -1,
                  shown: "Олимпиада школьников" },
                { tag: "the null id holds nothing", value: "{00000000-0000-0000-0000-000000000000}", index: 0,
                  shown: "Выберите цель визита" }
            ]
        }

        function test_shownValue(data) {
            heldValue.hold(data.value)
            compare(heldBox.currentIndex, data.index)
            compare(heldBox.contentItem.text, data.shown)
            compare(heldValue.holds, data.index !== 0)
        }

        function test_reloadKeepsTheHeldValue_data() {
            return [
                { tag: "held row comes back elsewhere",
                  rows: [{ codifierName: "Мероприятие", codifierId: "a2" },
                         { codifierName: "Учебный процесс", codifierId: "a1" }],
                  index: 1, shown: "Мероприятие" },
                { tag: "held row gone from the list: its last name",
                  rows: [{ codifierName: "Учебный процесс", codifierId: "a1" }], index: -1, shown: "Мероприятие" }
            ]
        }

        function test_reloadKeepsTheHeldValue(data) {
            heldValue.hold("a2")
            compare(heldBox.currentIndex, 2)
            reloadPurposes(data.rows)
            tryCompare(heldBox, "currentIndex", data.index)
            compare(heldBox.contentItem.text, data.shown)
            compare(String(heldValue.value), "a2")
            // Emptied to its first row only, the list still shows the held name, not its "choose" row.
            reloadPurposes([])
            tryCompare(heldBox, "currentIndex", -1)
            compare(heldBox.contentItem.text, "Мероприятие")
            verify(!Qt.colorEqual(heldBox.contentItem.color, Style.colorAccent))
        }

        function test_guardsChoiceIsHeld() {
            heldValue.hold("a1")
            heldBox.currentIndex = 2
            heldBox.activated(2)
            compare(String(heldValue.value), "a2")
            compare(chosenSpy.count, 1)
            compare(chosenSpy.signalArguments[0][0], true)
            heldBox.activated(2)
            compare(chosenSpy.signalArguments[1][0], false)
            reloadPurposes([{ codifierName: "Мероприятие", codifierId: "a2" }])
            tryCompare(heldBox, "currentIndex", 1)
            // The first row chosen holds nothing.
            heldBox.currentIndex = 0
            heldBox.activated(0)
            verify(!heldValue.holds)
        }
    }
}

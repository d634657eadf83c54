import QtQuick
import QtTest
import "qrc:/qml/VaroCompanents"

Item {
    id: root
    width: 640
    height: 700

    NeedAuthCompanent {
        id: panel
        anchors.fill: parent
    }

    SignalSpy {
        id: pinSpy
        target: panel
        signalName: "pinEntered"
    }

    TestCase {
        name: "Keypad"
        when: windowShown

        function key(name) {
            var button = findChild(panel, "pinKey_" + name)
            verify(button, "key " + name)
            return button
        }

        function field() {
            return findChild(panel, "pinField")
        }

        function press(keys) {
            for (var i = 0; i < keys.length; ++i)
                mouseClick(key(keys[i]))
        }

        function init() {
            pinSpy.clear()
            field().text = ""
        }

        function test_threeDigitsAndBackSendNothing() {
            press(["1", "2", "3", "<"])
            compare(field().text, "12")
            compare(pinSpy.count, 0)
        }

        function test_fourthDigitSendsAndClears() {
            press(["9", "0", "1"])
            compare(pinSpy.count, 0)
            compare(field().text, "901")
            press(["5"])
            compare(pinSpy.count, 1)
            compare(pinSpy.signalArguments[0][0], "9015")
            compare(field().text, "")
        }

        function test_backAfterCorrection() {
            press(["1", "2", "3", "<", "<", "7", "8"])
            compare(pinSpy.count, 0)
            compare(field().text, "178")
            press(["9"])
            compare(pinSpy.count, 1)
            compare(pinSpy.signalArguments[0][0], "1789")
        }

        function test_allKeysPresentAndFieldNeverFocused() {
            var keys = ["0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "<"]
            for (var i = 0; i < keys.length; ++i)
                verify(key(keys[i]).visible)
            mouseClick(field())
            verify(!field().activeFocus)
            verify(field().readOnly)
        }
    }
}

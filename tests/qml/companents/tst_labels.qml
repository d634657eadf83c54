import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/VaroCompanents"

// The shared labels show a text from outside as the characters it is made of: markup is not read (as rich
// text "<b>a</b>\nb" would be one line of one bold letter), and line breaks stay.
Item {
    id: root
    width: 1024
    height: 768

    VaroLabel { id: varoLabel; width: 1000 }
    VaroBaseLabel { id: baseLabel; width: 1000 }
    VaroCaptionLabel { id: captionLabel; width: 1000 }
    Label { id: plainReference; width: 1000; textFormat: Text.PlainText; font: varoLabel.font }

    TestCase {
        name: "Labels"
        when: windowShown

        function test_outsideTextIsPlain_data() {
            return [
                { tag: "VaroLabel", label: varoLabel },
                { tag: "VaroBaseLabel", label: baseLabel },
                { tag: "VaroCaptionLabel", label: captionLabel }
            ]
        }

        function test_outsideTextIsPlain(data) {
            var label = data.label
            label.text = "<b>ПЕТРОВ</b>\n<font color=\"red\">Иван</font>"
            compare(label.textFormat, Text.PlainText)
            compare(label.lineCount, 2)
            // As wide as its characters, tags included.
            label.text = "<b>ПЕТРОВ</b>"
            plainReference.font = label.font
            plainReference.text = label.text
            compare(label.implicitWidth, plainReference.implicitWidth)
        }
    }
}

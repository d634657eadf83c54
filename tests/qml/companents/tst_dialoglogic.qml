import QtQuick
import QtTest
import "qrc:/qml/VaroCompanents/dialoglogic.js" as DialogLogic

Item {
    TestCase {
        name: "DialogLogic"

        // Feeds key presses one by one, as a keyboard-wedge scanner types them.
        function typeKeys(keys) {
            var buffer = ""
            var entries = []
            for (var i = 0; i < keys.length; ++i) {
                var step = DialogLogic.wedgeKey(buffer, keys[i].key, keys[i].text)
                buffer = step.buffer
                if (step.done)
                    entries.push(step.entry)
            }
            return { buffer: buffer, entries: entries }
        }

        function text(chars) {
            var keys = []
            for (var i = 0; i < chars.length; ++i)
                keys.push({ key: 0, text: chars.charAt(i) })
            return keys
        }

        readonly property var ret: ({ key: Qt.Key_Return, text: "\r" })
        readonly property var enter: ({ key: Qt.Key_Enter, text: "\r" })
        readonly property var shift: ({ key: Qt.Key_Shift, text: "" })

        function test_wedge_data() {
            return [
                { tag: "Return ends an entry", keys: text("12345").concat([ret]), entries: ["12345"], buffer: "" },
                { tag: "keypad Enter neither ends nor adds", keys: text("12").concat([enter], text("3"), [ret]),
                  entries: ["123"], buffer: "" },
                { tag: "keys without text are skipped", keys: [shift].concat(text("Х\"шв\""), [ret]),
                  entries: ["Х\"шв\""], buffer: "" },
                { tag: "two entries", keys: text("ab").concat([ret], text("cd"), [ret]), entries: ["ab", "cd"],
                  buffer: "" },
                { tag: "unfinished entry stays in the buffer", keys: text("abc"), entries: [], buffer: "abc" },
                { tag: "empty Return", keys: [ret], entries: [""], buffer: "" },
                { tag: "Escape adds nothing", keys: text("ab").concat([{ key: Qt.Key_Escape, text: "\u001b" }], [ret]),
                  entries: ["ab"], buffer: "" }
            ]
        }

        function test_wedge(data) {
            var typed = typeKeys(data.keys)
            compare(typed.entries, data.entries)
            compare(typed.buffer, data.buffer)
        }

        function test_isWedgeKey_data() {
            return [
                { tag: "Return", key: Qt.Key_Return, text: "\r", taken: true },
                { tag: "keypad Enter", key: Qt.Key_Enter, text: "\r", taken: true },
                { tag: "a letter", key: Qt.Key_A, text: "a", taken: true },
                { tag: "Escape", key: Qt.Key_Escape, text: "\u001b", taken: false },
                { tag: "Shift", key: Qt.Key_Shift, text: "", taken: false }
            ]
        }

        function test_isWedgeKey(data) {
            compare(DialogLogic.isWedgeKey(data.key, data.text), data.taken)
        }

        function test_cardDialogEntry_data() {
            return [
                { tag: "12 characters are a card", entry: "000770000112", cardUid: "000770000112", qrcode: "" },
                { tag: "13 characters are a QR code", entry: "0007700001123", cardUid: "", qrcode: "0007700001123" },
                { tag: "short card", entry: "7700001", cardUid: "7700001", qrcode: "" },
                { tag: "memo QR code", entry: "{\"id\":\"1b4e28ba-2fa1-11d2-883f-0016d3cca427\"}", cardUid: "",
                  qrcode: "{\"id\":\"1b4e28ba-2fa1-11d2-883f-0016d3cca427\"}" }
            ]
        }

        function test_cardDialogEntry(data) {
            var parsed = DialogLogic.cardDialogEntry(data.entry)
            compare(parsed.cardUid, data.cardUid)
            compare(parsed.qrcode, data.qrcode)
        }

        function test_isQrCode_data() {
            return [
                { tag: "one character", entry: "x", qr: false },
                { tag: "empty", entry: "", qr: false },
                { tag: "two characters", entry: "{}", qr: true }
            ]
        }

        function test_isQrCode(data) {
            compare(DialogLogic.isQrCode(data.entry), data.qr)
        }

        function test_isSameCard_data() {
            return [
                { tag: "nothing held", uid: 7700001, held: "", same: false },
                { tag: "same number", uid: 7700001, held: "7700001", same: true },
                { tag: "typed with leading zeros", uid: 7700001, held: "0007700001", same: true },
                { tag: "another card", uid: 7700002, held: "7700001", same: false },
                { tag: "typed text", uid: 7700001, held: "A1B2", same: false }
            ]
        }

        function test_isSameCard(data) {
            compare(DialogLogic.isSameCard(data.uid, data.held), data.same)
        }

        function test_isStrongAuth_data() {
            return [
                { tag: "not signed in", auth: 0, strong: false },
                { tag: "card", auth: 1, strong: true },
                { tag: "finger", auth: 2, strong: true },
                { tag: "PIN", auth: 99, strong: false }
            ]
        }

        function test_isStrongAuth(data) {
            compare(DialogLogic.isStrongAuth(data.auth, 0, 99), data.strong)
        }

        function test_memoColumnWidths_data() {
            var small = [10, 10, 10, 10, 10, 10]
            return [
                // 1920: minimums everywhere, the visitor takes the rest as long as it is wider than the
                // responsible column
                { tag: "wide", width: 2400, natural: small, widths: [1150, 250, 150, 150, 400, 300] },
                { tag: "full HD", width: 1900, natural: small, widths: [650, 250, 150, 150, 400, 300] },
                // the visitor would be narrower than the responsible column: they share
                { tag: "narrower", width: 1400, natural: small, widths: [275, 250, 150, 150, 275, 300] },
                // a 1024 x 768 post: smaller fixed columns, the names share the rest
                { tag: "small screen", width: 1000, natural: small, widths: [225, 150, 100, 100, 225, 200] },
                { tag: "just small", width: 1200, natural: small, widths: [325, 150, 100, 100, 325, 200] },
                { tag: "measured widths held", width: 3000, natural: [10, 500, 500, 100, 450, 200],
                  widths: [1300, 400, 400, 150, 450, 300] }
            ]
        }

        function test_memoColumnWidths(data) {
            compare(DialogLogic.memoColumnWidths(data.width, data.natural), data.widths)
        }

        function test_temporaryCardSizes_data() {
            return [
                { tag: "large", width: 1900, height: 900, large: true, minimum: 150, state: 300, purpose: 250 },
                { tag: "just not wide enough", width: 1200, height: 900, large: false, minimum: 100, state: 200,
                  purpose: 115 },
                { tag: "just not tall enough", width: 1900, height: 700, large: false, minimum: 100, state: 200,
                  purpose: 115 }
            ]
        }

        function test_temporaryCardSizes(data) {
            var sizes = DialogLogic.temporaryCardSizes(data.width, data.height)
            compare(sizes.large, data.large)
            compare(sizes.minimum, data.minimum)
            compare(sizes.minimumState, data.state)
            compare(sizes.maximumPurpose, data.purpose)
        }

        function test_temporaryCardColumnWidths_data() {
            var large = DialogLogic.temporaryCardSizes(1900, 900)
            var small = DialogLogic.temporaryCardSizes(1000, 600)
            return [
                // the responsible takes two fifths of the names' room, the visitor the rest
                { tag: "large", width: 1900, sizes: large, natural: [10, 10, 10, 10, 10, 10],
                  widths: [690, 150, 150, 150, 460, 300] },
                { tag: "measured responsible kept", width: 1900, sizes: large, natural: [10, 10, 10, 10, 500, 10],
                  widths: [650, 150, 150, 150, 500, 300] },
                // a measured state wider than the purpose maximum is cut down to it
                { tag: "wide state", width: 1900, sizes: large, natural: [10, 10, 10, 10, 10, 260],
                  widths: [720, 150, 150, 150, 480, 250] },
                { tag: "wide responsible shares", width: 1900, sizes: large, natural: [10, 10, 10, 10, 700, 10],
                  widths: [575, 150, 150, 150, 575, 300] },
                { tag: "small", width: 1000, sizes: small, natural: [10, 10, 10, 10, 10, 10],
                  widths: [300, 100, 100, 100, 200, 200] },
                // nothing left over: never below the minimum
                { tag: "tiny", width: 700, sizes: small, natural: [10, 10, 10, 10, 10, 10],
                  widths: [100, 100, 100, 100, 100, 200] }
            ]
        }

        function test_temporaryCardColumnWidths(data) {
            compare(DialogLogic.temporaryCardColumnWidths(data.width, data.natural, data.sizes), data.widths)
        }

        function test_groupColumnWidths_data() {
            var small = [10, 10, 10, 10, 10, 10]
            return [
                { tag: "full HD", width: 1900, natural: small, widths: [850, 200, 200, 200, 200, 250] },
                { tag: "long purpose held", width: 1900, natural: [10, 10, 400, 10, 10, 10],
                  widths: [750, 200, 300, 200, 200, 250] },
                // a 1024 x 768 post: the wide minimums would leave the responsible nothing
                { tag: "small screen", width: 1000, natural: small, widths: [350, 100, 150, 100, 100, 200] }
            ]
        }

        function test_groupColumnWidths(data) {
            compare(DialogLogic.groupColumnWidths(data.width, data.natural), data.widths)
        }

        function test_groupActionText_data() {
            return [
                { tag: "new", state: 0, text: "Впустить группу" },
                { tag: "entry begun", state: 17, text: "Впустить группу" },
                { tag: "exit begun", state: 18, text: "Выпустить группу" },
                { tag: "inside", state: 19, text: "Выпустить группу" },
                { tag: "gone: no button", state: 20, text: "" }
            ]
        }

        function test_groupActionText(data) {
            compare(DialogLogic.groupActionText(data.state), data.text)
        }

        function test_groupStep_data() {
            return [
                { tag: "clear", state: 0, text: "Запустить группу", shown: false },
                { tag: "restart enter", state: 6, text: "Запустить группу", shown: false },
                { tag: "fill", state: 1, text: "Выпустить группу", shown: false },
                { tag: "restart exit", state: 7, text: "Выпустить группу", shown: false },
                { tag: "entering", state: 2, text: "Группа вошла", shown: true, caption: "Вошли через турникет" },
                { tag: "leaving", state: 4, text: "Группа вышла", shown: true, caption: "Вышли через турникет" },
                { tag: "entered: close", state: 3, text: "Закрыть окно", shown: undefined },
                { tag: "gone: close", state: 5, text: "Закрыть окно", shown: undefined }
            ]
        }

        function test_groupStep(data) {
            var step = DialogLogic.groupStep(data.state)
            compare(step.text, data.text)
            compare(step.realCountShown, data.shown)
            if (data.caption !== undefined)
                compare(step.realCountCaption, data.caption)
        }
    }
}

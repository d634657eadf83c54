import QtQuick
import QtQuick.Controls
import QtTest
import "qrc:/qml/VaroCompanents/varologic.js" as Logic

Item {
    width: 1024
    height: 200

    Label { id: richCaption; width: 1000; textFormat: Text.StyledText }

    TestCase {
        name: "VaroLogic"

        function test_pinKey_data() {
            return [
                { tag: "first digit", text: "", key: "7", newText: "7", pin: "" },
                { tag: "third digit", text: "12", key: "3", newText: "123", pin: "" },
                { tag: "fourth digit sends and clears", text: "123", key: "4", newText: "", pin: "1234" },
                { tag: "leading zeros kept for the server", text: "000", key: "7", newText: "", pin: "0007" },
                { tag: "back removes the last", text: "123", key: "<", newText: "12", pin: "" },
                { tag: "back on empty stays empty", text: "", key: "<", newText: "", pin: "" }
            ]
        }

        function test_pinKey(data) {
            var step = Logic.pinKeyPressed(data.text, data.key)
            compare(step.text, data.newText)
            compare(step.pin, data.pin)
        }

        function test_peopleWord_data() {
            return [
                { tag: "0", count: 0, word: "человек" },
                { tag: "1", count: 1, word: "человек" },
                { tag: "2", count: 2, word: "человека" },
                { tag: "3", count: 3, word: "человека" },
                { tag: "4", count: 4, word: "человека" },
                { tag: "5", count: 5, word: "человек" },
                { tag: "11", count: 11, word: "человек" },
                { tag: "12", count: 12, word: "человек" },
                { tag: "13", count: 13, word: "человек" },
                { tag: "14", count: 14, word: "человек" },
                { tag: "15", count: 15, word: "человек" },
                { tag: "21", count: 21, word: "человек" },
                { tag: "22", count: 22, word: "человека" },
                { tag: "24", count: 24, word: "человека" },
                { tag: "102", count: 102, word: "человека" },
                { tag: "111", count: 111, word: "человек" },
                { tag: "112", count: 112, word: "человек" },
                { tag: "114", count: 114, word: "человек" },
                { tag: "122", count: 122, word: "человека" },
                { tag: "212", count: 212, word: "человек" },
                { tag: "1000", count: 1000, word: "человек" },
                { tag: "1013", count: 1013, word: "человек" },
                { tag: "1023", count: 1023, word: "человека" }
            ]
        }

        function test_peopleWord(data) {
            compare(Logic.peopleWord(data.count), data.word)
            compare(Logic.insideText(data.count), "Внутри: <b>" + data.count + "</b> " + data.word)
        }

        function test_cutText_data() {
            return [
                { tag: "shorter", text: "abc", max: 10, shown: "abc" },
                { tag: "exactly the maximum", text: "abcdefghij", max: 10, shown: "abcdefghij" },
                { tag: "one longer", text: "abcdefghijk", max: 10, shown: "abcdefg..." },
                { tag: "empty", text: "", max: 10, shown: "" },
                { tag: "undefined", text: undefined, max: 10, shown: "" }
            ]
        }

        function test_cutText(data) {
            var shown = Logic.cutText(data.text, data.max)
            compare(shown, data.shown)
            verify(shown.length <= data.max)
        }

        function test_shiftMonth_data() {
            return [
                { tag: "December forward wraps", year: 2023, month: 11, delta: 1, toYear: 2024, toMonth: 0 },
                { tag: "January back wraps", year: 2024, month: 0, delta: -1, toYear: 2023, toMonth: 11 },
                { tag: "mid-year forward", year: 2024, month: 5, delta: 1, toYear: 2024, toMonth: 6 },
                { tag: "mid-year back", year: 2024, month: 5, delta: -1, toYear: 2024, toMonth: 4 },
                { tag: "two years back", year: 2024, month: 2, delta: -25, toYear: 2022, toMonth: 1 }
            ]
        }

        function test_shiftMonth(data) {
            var shown = Logic.shiftMonth(data.year, data.month, data.delta)
            compare(shown.year, data.toYear)
            compare(shown.month, data.toMonth)
        }

        function test_barSizes_data() {
            return [
                { tag: "768", height: 768, footer: 50, header: 70, page: 40 },
                { tag: "900", height: 900, footer: 50, header: 70, page: 60 },
                { tag: "901", height: 901, footer: 80, header: 100, page: 60 },
                { tag: "1080", height: 1080, footer: 80, header: 100, page: 60 },
                { tag: "780 plus bars exactly 900", height: 780, footer: 50, header: 70, page: 40 },
                { tag: "781", height: 781, footer: 50, header: 70, page: 60 }
            ]
        }

        function test_barSizes(data) {
            var sizes = Logic.barSizes(data.height)
            compare(sizes.footer, data.footer)
            compare(sizes.header, data.header)
            compare(sizes.pageHeader, data.page)
        }

        function test_headerButtons_data() {
            return [
                { tag: "narrow header", headerWidth: 1024, width: 180, margin: 10 },
                { tag: "just under", headerWidth: 1439, width: 180, margin: 10 },
                { tag: "wide header", headerWidth: 1440, width: 240, margin: 50 }
            ]
        }

        function test_headerButtons(data) {
            compare(Logic.headerButtonWidth(data.headerWidth), data.width)
            compare(Logic.headerButtonMargin(data.headerWidth), data.margin)
        }

        function test_headerButtonFont_data() {
            return [
                { tag: "small and narrow", w: 180, h: 63, size: 12 },
                { tag: "tall but narrow", w: 180, h: 90, size: 12 },
                { tag: "wide but low", w: 240, h: 63, size: 12 },
                { tag: "wide and tall", w: 240, h: 90, size: 16 }
            ]
        }

        function test_headerButtonFont(data) {
            compare(Logic.headerButtonFontSize(data.w, data.h), data.size)
        }

        function test_photoWindowSize_data() {
            return [
                { tag: "tiny picture", w: 16, h: 16, width: 300, height: 300 },
                { tag: "medium picture", w: 480, h: 640, width: 500, height: 660 },
                { tag: "huge picture", w: 4000, h: 3000, width: 1024, height: 768 }
            ]
        }

        function test_photoWindowSize(data) {
            var size = Logic.photoWindowSize(data.w, data.h)
            compare(size.width, data.width)
            compare(size.height, data.height)
        }

        function test_visitorsText() {
            compare(Logic.visitorsText(5, 2, 1),
                    "Посетителей внутри: <b> 5</b>, из них по временным пропускам: <b> 2</b>, в составе групп: <b>1</b>")
        }

        function test_capitalized() {
            compare(Logic.capitalized("понедельник, 1 января 2024"), "Понедельник, 1 января 2024")
            compare(Logic.capitalized(""), "")
        }

        function test_journalRowColor_data() {
            return [
                { tag: "plain passage, even row", confirmed: true, tangible: false, temporary: false, index: 0, color: "even" },
                { tag: "plain passage, odd row", confirmed: true, tangible: false, temporary: false, index: 3, color: "odd" },
                { tag: "refused", confirmed: false, tangible: false, temporary: false, index: 0, color: "#f8d7da" },
                { tag: "goods carried", confirmed: true, tangible: true, temporary: false, index: 2, color: "#f8d7da" },
                { tag: "temporary card", confirmed: true, tangible: false, temporary: true, index: 1, color: "#f8d7da" }
            ]
        }

        function test_journalRowColor(data) {
            compare(Logic.journalRowColor(data.confirmed, data.tangible, data.temporary, "#f8d7da", data.index,
                                          "even", "odd"), data.color)
            // An event without a colour of its own falls back to the plain one.
            if (!data.confirmed)
                compare(Logic.journalRowColor(false, false, false, "", 0, "even", "odd"), "odd")
        }

        function test_lastEvacuationText_data() {
            return [
                { tag: "no groups", groups: 0, text: "<b>на момент эвакуации: 12</b><br/>дата/время эвакуации: 13.12.26 10:15" },
                { tag: "with groups", groups: 2,
                  text: "<b>на момент эвакуации: 12</b><br/>групп: 2<br/>клиентов в группах: 30<br/>дата/время эвакуации: 13.12.26 10:15" }
            ]
        }

        function test_lastEvacuationText(data) {
            compare(Logic.lastEvacuationText(12, data.groups, 30, "13.12.26 10:15"), data.text)
        }

        function test_isValidDate() {
            verify(Logic.isValidDate(new Date(2026, 11, 13)))
            verify(!Logic.isValidDate(new Date(NaN)))
            verify(!Logic.isValidDate(undefined))
        }

        function test_checkPointPhotoWindowSize_data() {
            return [
                { tag: "small pictures", pw: 100, ph: 100, cw: 0, ch: 0, width: 800, height: 600 },
                { tag: "camera picture larger", pw: 300, ph: 400, cw: 900, ch: 700, width: 920, height: 720 },
                { tag: "huge photo", pw: 3000, ph: 2000, cw: 640, ch: 480, width: 1024, height: 768 }
            ]
        }

        function test_checkPointPhotoWindowSize(data) {
            var size = Logic.checkPointPhotoWindowSize(data.pw, data.ph, data.cw, data.ch)
            compare(size.width, data.width)
            compare(size.height, data.height)
        }

        function test_statisticFontSize() {
            compare(Logic.statisticFontSize(1920, 16), 16)
            compare(Logic.statisticFontSize(1440, 16), 10)
            compare(Logic.statisticFontSize(1024, 16), 10)
        }

        function test_richTextLines_data() {
            return [
                { tag: "one line", text: "Приложите <b>большой</b> палец", html: "Приложите <b>большой</b> палец", lines: 1 },
                { tag: "refusal of three lines",
                  text: "Недостаточное качество отпечатка \n(12, а надо не меньше 20), \nприложите палец еще раз",
                  html: "Недостаточное качество отпечатка <br/>(12, а надо не меньше 20), <br/>приложите палец еще раз",
                  lines: 3 },
                { tag: "escaped name on a line of its own", text: "клиента:\n&lt;b&gt;Петров&lt;/b&gt;.\nЗакройте",
                  html: "клиента:<br/>&lt;b&gt;Петров&lt;/b&gt;.<br/>Закройте", lines: 3 },
                { tag: "windows line end", text: "a\r\nb", html: "a<br/>b", lines: 2 },
                { tag: "empty line kept", text: "a\n\nb", html: "a<br/><br/>b", lines: 3 },
                { tag: "empty", text: "", html: "", lines: 1 },
                { tag: "undefined", text: undefined, html: "", lines: 1 }
            ]
        }

        function test_richTextLines(data) {
            var html = Logic.richTextLines(data.text)
            compare(html, data.html)
            // As the enrolment caption shows it: one line for each line of the text.
            richCaption.text = html
            compare(richCaption.lineCount, data.lines)
        }
    }
}

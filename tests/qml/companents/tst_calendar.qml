import QtQuick
import QtTest
import "qrc:/qml/VaroCompanents"

Item {
    id: root
    width: 300
    height: 300

    VaroCalendar {
        id: calendar
        anchors.fill: parent
    }

    TestCase {
        name: "VaroCalendar"
        when: windowShown

        function init() {
            calendar.showCurrentMonth()
        }

        function test_monthButtons_data() {
            return [
                { tag: "December up to January", year: 2023, month: 11, button: "calendarNext", toYear: 2024, toMonth: 0 },
                { tag: "January down to December", year: 2024, month: 0, button: "calendarPrevious", toYear: 2023, toMonth: 11 },
                { tag: "June up", year: 2024, month: 5, button: "calendarNext", toYear: 2024, toMonth: 6 },
                { tag: "June down", year: 2024, month: 5, button: "calendarPrevious", toYear: 2024, toMonth: 4 }
            ]
        }

        function test_monthButtons(data) {
            calendar.shownYear = data.year
            calendar.shownMonth = data.month
            mouseClick(findChild(calendar, data.button))
            compare(calendar.shownYear, data.toYear)
            compare(calendar.shownMonth, data.toMonth)
        }

        function test_newDayReturnsToItsMonth() {
            calendar.tick(new Date(2024, 2, 31, 23, 59))
            calendar.shownYear = 2021
            calendar.shownMonth = 4
            calendar.tick(new Date(2024, 2, 31, 23, 59, 30))
            compare(calendar.shownYear, 2021, "same day: the month looked at stays")
            calendar.tick(new Date(2024, 3, 1, 0, 0))
            compare(calendar.shownYear, 2024)
            compare(calendar.shownMonth, 3)
        }
    }
}

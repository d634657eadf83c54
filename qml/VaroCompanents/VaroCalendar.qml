import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names
import "varologic.js" as Logic

Rectangle {
    id: calendar

    property bool isShowTime: true
    property int shownYear: today.getFullYear()
    property int shownMonth: today.getMonth()
    property date today: new Date()
    readonly property var ruLocale: Qt.locale("ru_RU")

    function showCurrentMonth() {
        shownYear = today.getFullYear()
        shownMonth = today.getMonth()
    }

    function showShiftedMonth(delta) {
        var shown = Logic.shiftMonth(shownYear, shownMonth, delta)
        shownYear = shown.year
        shownMonth = shown.month
        returnTimer.restart()
    }

    // Called every second; a new day moves the grid to the month that holds it.
    function tick(now) {
        var dayChanged = now.toDateString() !== today.toDateString()
        today = now
        if (dayChanged)
            showCurrentMonth()
    }

    // The background lets the page show through; the digits stay fully readable on top of it.
    color: Qt.rgba(Style.colorBackground.r, Style.colorBackground.g, Style.colorBackground.b, 0.7)

    Timer {
        interval: 1000
        running: calendar.visible
        repeat: true
        triggeredOnStart: true
        onTriggered: calendar.tick(new Date())
    }

    // After a look at another month the calendar returns to the present.
    WallClockTimer {
        id: returnTimer
        interval: 5000
        onTriggered: calendar.showCurrentMonth()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 2

        RowLayout {
            visible: calendar.isShowTime
            Layout.fillWidth: true

            Label {
                Layout.fillWidth: true
                text: calendar.today.toLocaleTimeString(calendar.ruLocale, "hh:mm")
                      + new Date(calendar.shownYear, calendar.shownMonth, 1).toLocaleDateString(calendar.ruLocale, " MMM")
                font.pointSize: 25
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 10
                color: Style.colorForeground
            }
            VaroRoundButton {
                objectName: Names.names.calendarNext
                icon.source: "../images/arrow_up.svg"
                onClicked: calendar.showShiftedMonth(1)
            }
            VaroRoundButton {
                objectName: Names.names.calendarPrevious
                icon.source: "../images/arrow_down.svg"
                onClicked: calendar.showShiftedMonth(-1)
            }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            locale: calendar.ruLocale
            font.pointSize: 18
            delegate: Label {
                text: shortName
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 8
                font.pointSize: 18
                color: Style.colorForeground
            }
        }

        MonthGrid {
            id: grid
            Layout.fillWidth: true
            Layout.fillHeight: true
            locale: calendar.ruLocale
            year: calendar.shownYear
            month: calendar.shownMonth
            font.pointSize: 18
            delegate: Rectangle {
                required property var model
                readonly property bool isToday: model.year === calendar.today.getFullYear()
                                                && model.month === calendar.today.getMonth()
                                                && model.day === calendar.today.getDate()
                color: isToday ? Style.colorAccent : "transparent"
                radius: 4
                Label {
                    anchors.centerIn: parent
                    text: parent.model.day
                    font.pointSize: 18
                    font.bold: parent.isToday
                    font.italic: parent.model.month !== grid.month
                    color: parent.model.month === grid.month ? Style.colorForeground : "grey"
                }
            }
        }
    }
}

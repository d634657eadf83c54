import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names
import "varologic.js" as Logic

Rectangle {
    id: footer

    property int currentButton: 0
    property date now: new Date()
    readonly property var ruLocale: Qt.locale("ru_RU")

    signal pageButtonClicked(int buttonId)

    color: Style.colorHeaderBackground

    // The clock shows minutes: it wakes at the start of each minute rather than every second.
    WallClockTimer {
        interval: 60000 - footer.now.getSeconds() * 1000 - footer.now.getMilliseconds()
        running: true
        onTriggered: {
            footer.now = new Date()
            restart()
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 10

        Repeater {
            model: [
                { number: 1, picture: "page_journal", enabled: !serviceSettings.button1Disabled },
                { number: 2, picture: "page_keys", enabled: !!keyDesk },
                { number: 3, picture: "page_guests", enabled: !serviceSettings.button3Disabled },
                { number: 4, picture: "page_people", enabled: !serviceSettings.button4Disabled }
            ]
            delegate: VaroRoundButton {
                required property var modelData
                objectName: Names.names.pageButtonPrefix + modelData.number
                Layout.preferredWidth: footer.height - 6
                Layout.preferredHeight: footer.height - 6
                enabled: modelData.enabled
                highlighted: footer.currentButton === modelData.number
                Material.accent: Style.colorAccent
                icon.source: "../images/" + modelData.picture + (enabled ? ".svg" : "_disabled.svg")
                icon.color: "transparent"
                icon.width: footer.height * 0.55
                icon.height: footer.height * 0.55
                onClicked: {
                    footer.currentButton = modelData.number
                    app.updateSessionTime()
                    footer.pageButtonClicked(modelData.number)
                }
            }
        }

        Label {
            objectName: Names.names.visitorsLabel
            Layout.fillWidth: true
            Layout.fillHeight: true
            textFormat: Text.StyledText
            text: Logic.visitorsText(clientStatistic.allGuestCount, clientStatistic.tempGuestCardsCount,
                                     clientStatistic.guestGroupCount)
            font.family: Style.fontFamilyNormal
            font.pointSize: 20
            fontSizeMode: Text.Fit
            minimumPointSize: 10
            maximumLineCount: 2
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Style.colorForeground
        }

        ColumnLayout {
            Layout.fillHeight: true
            Layout.preferredWidth: Math.min(320, footer.width * 0.25)
            spacing: 0

            Label {
                objectName: Names.names.clockLabel
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: footer.now.toLocaleTimeString(footer.ruLocale, "hh:mm")
                font.pointSize: 18
                font.bold: true
                fontSizeMode: Text.Fit
                minimumPointSize: 10
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                color: Style.colorForeground
            }
            Label {
                objectName: Names.names.dateLabel
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: Logic.capitalized(footer.now.toLocaleDateString(footer.ruLocale, "dddd, d MMMM yyyy"))
                font.pointSize: 18
                fontSizeMode: Text.Fit
                minimumPointSize: 10
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                color: Style.colorForeground
            }
            // The whole clock is one target: a guard taps it, not a line of it.
            TapHandler {
                onTapped: {
                    var popup = calendarPopup.take()
                    popup.visible ? popup.close() : popup.open()
                }
            }
        }
    }

    // The calendar is made the first time the clock is tapped.
    OnDemandLoader {
        id: calendarPopup
        sourceComponent: Popup {
            objectName: Names.names.calendarPopup
            // Placed over the clock, and a press on the footer itself does not close it.
            parent: footer
            x: footer.width - width - 10
            y: -height - 10
            width: 300
            height: 300
            padding: 0
            background: null
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

            VaroCalendar {
                objectName: Names.names.calendar
                anchors.fill: parent
            }
        }
    }
}

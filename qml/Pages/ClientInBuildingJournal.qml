import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VaroStyle 1.0
import "../VaroCompanents"
import "../VaroCompanents/objectnames.js" as Names
import "../VaroCompanents/varologic.js" as Logic

// People-in-the-building page: first letters, the people table and the counts that choose what it lists.
Page {
    id: page

    readonly property bool isLarge: width > 1200 && height > 800

    objectName: Names.names.peoplePage
    padding: 0
    background: Rectangle { color: Style.colorBackground }

    RowLayout {
        anchors.fill: parent
        spacing: 2

        ClientInBuildingFirstLettersView {
            id: letters
            Layout.preferredWidth: page.width > 1440 ? 70 : 50
            Layout.fillHeight: true
            onFirstLetterClicked: function (firstLetter) {
                peopleView.refreshByFirstLetter(firstLetter)
            }
        }

        ClientInBuildingView {
            id: peopleView
            Layout.fillWidth: true
            Layout.fillHeight: true
            clientInBuildingTitle: statistic.currentViewTitle
            isWide: page.width > 1200
            editFontPointSize: page.isLarge ? Style.fontSizeXL : Style.fontSizeN
            captionFontPointSize: page.isLarge ? Style.fontSizeCaption : Style.fontSizeXL
            onSurnameFilterEdited: letters.viewCurrentIndex = -1
        }

        ClientStatisticView {
            id: statistic
            Layout.fillHeight: true
            enabled: app.isAuthorized
            isShowClearButton: true
            isButtonCheckable: true
            buttonFontSize: Logic.statisticFontSize(page.width, Style.fontSizeN)
            onClientFilterClicked: function (clientTypeArray, isInBuilding) {
                letters.viewCurrentIndex = -1
                letters.clientTypeList = clientTypeArray
                peopleView.refreshByClientType(clientTypeArray, isInBuilding)
            }
            // The visitors inside: those on temporary passes are visitors, and the table cannot tell how a
            // visitor came in.
            onTemporaryCardClicked: {
                var visitorTypes = clientStatistic.allGuestTypeList()
                letters.viewCurrentIndex = -1
                letters.clientTypeList = visitorTypes
                peopleView.refreshByClientType(visitorTypes, true)
            }
        }
    }
}

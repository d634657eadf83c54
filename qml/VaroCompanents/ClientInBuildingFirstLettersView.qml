import QtQuick
import QtQuick.Controls
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names

// First letters of the surnames of the people of the chosen kinds; a letter filters the people table.
Item {
    id: view

    property alias viewCurrentIndex: list.currentIndex
    property alias clientTypeList: letters.clientTypeIdList
    readonly property alias count: list.count

    signal firstLetterClicked(string firstLetter)

    objectName: Names.names.firstLetters
    implicitWidth: 100

    onVisibleChanged: {
        if (!visible)
            list.currentIndex = -1
    }

    ClientFirstLetterApiModel {
        id: allLetters
        Component.onCompleted: refresh()
        onModelReset: list.currentIndex = -1
    }

    ClientFirstLetterFilteredModel {
        id: letters
        sourceModel: allLetters
        isOnlyActual: true
    }

    ListView {
        id: list
        anchors.fill: parent
        clip: true
        model: letters
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false

        delegate: Button {
            id: letterButton
            required property int index
            required property string firstLetter
            objectName: Names.names.firstLetterPrefix + firstLetter
            width: list.width
            height: width / 2.5
            padding: 0
            topInset: 1
            bottomInset: 1
            focusPolicy: Qt.NoFocus
            text: firstLetter + " "
            font.family: Style.fontFamilyNormal
            font.pointSize: 30
            highlighted: ListView.isCurrentItem

            background: Rectangle {
                color: letterButton.highlighted ? Style.colorItemHighlightBackground
                                                : (letterButton.index % 2 === 0 ? "white" : Style.colorItemEvenBackground)
                radius: 4
            }
            contentItem: Label {
                text: letterButton.text
                textFormat: Text.PlainText
                font: letterButton.font
                fontSizeMode: Text.Fit
                minimumPointSize: 10
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: letterButton.highlighted ? "white" : Style.colorForeground
            }

            onClicked: {
                app.updateSessionTime()
                list.currentIndex = index
                view.firstLetterClicked(firstLetter)
            }
        }
    }
}

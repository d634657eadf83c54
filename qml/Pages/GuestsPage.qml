import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VaroStyle 1.0
import "../VaroCompanents"
import "../Guests"
import "../VaroCompanents/objectnames.js" as Names

// Guests: issued temporary passes, guest groups and pass requests, with one search field for the list shown.
Page {
    id: page

    property alias currentViewIndex: views.currentIndex
    readonly property bool large: width > 1200 && height > 800
    readonly property int headerHeight: large ? 80 : 60
    readonly property var lists: [temporaryCardView, groupView, memoView]

    function showTab(index) {
        app.updateSessionTime()
        // The field empties; the list keeps the filter it was given, since only typing writes a filter.
        searchField.text = ""
        views.currentIndex = index
    }

    background: Rectangle { color: Style.colorItemEvenBackground }

    onVisibleChanged: {
        if (!visible) {
            searchField.focus = false
            searchField.text = ""
        }
    }

    // A click anywhere on the page takes the focus off the search field.
    TapHandler {
        onTapped: searchField.focus = false
    }

    header: Rectangle {
        implicitHeight: page.headerHeight
        color: Style.colorHeaderBackground

        RowLayout {
            anchors.fill: parent
            // A small post needs the room for the search field's hint.
            anchors.leftMargin: page.large ? 10 : 4
            anchors.rightMargin: page.large ? 10 : 4
            spacing: page.large ? 10 : 4

            VaroLabel {
                text: qsTr("Поиск:")
                font.family: Style.fontFamilyCaption
                font.pointSize: page.large ? Style.fontSizeXL : Style.fontSizeN
            }

            TextField {
                id: searchField
                objectName: Names.names.guestSearchField
                Layout.fillWidth: true
                Layout.minimumWidth: 150
                placeholderText: qsTr("Введите ФИО для фильтра")
                font.family: Style.fontFamilyCaption
                font.pointSize: page.large ? Style.fontSizeXL : Style.fontSizeXS
                onTextEdited: {
                    app.updateSessionTime()
                    page.lists[views.currentIndex].stringFilter = text
                }
                Keys.onReturnPressed: {
                    focus = false
                    app.updateSessionTime()
                }
                Keys.onEnterPressed: {
                    focus = false
                    app.updateSessionTime()
                }
            }

            Repeater {
                model: [
                    { text: qsTr("Выданные пропуска"), picture: "propusk.svg" },
                    { text: qsTr("Группы посетителей"), picture: "group.svg" },
                    { text: qsTr("Заявки на пропуск"), picture: "guest_memo.svg" }
                ]
                delegate: VaroRoundButton {
                    required property var modelData
                    required property int index
                    objectName: Names.names.guestTabPrefix + index
                    Layout.preferredHeight: page.headerHeight - 8
                    // As wide as picture and caption need: a cut caption would not say which list it shows.
                    Layout.preferredWidth: implicitWidth
                    radius: 20
                    // The round background is drawn inside the insets: the caption keeps 8 pixels of it on
                    // either side, and on a small post the insets give that room instead of the search field.
                    leftInset: page.large ? 6 : 2
                    rightInset: page.large ? 6 : 2
                    leftPadding: page.large ? 12 : 10
                    rightPadding: page.large ? 12 : 10
                    highlighted: views.currentIndex === index
                    text: modelData.text
                    font.family: Style.fontFamilyNormal
                    font.pointSize: page.large ? Style.fontSizeN : Style.fontSizeXS
                    font.capitalization: Font.MixedCase
                    icon.source: "../images/" + modelData.picture
                    icon.color: "transparent"
                    icon.height: page.large ? page.headerHeight - 24 : page.headerHeight - 28
                    icon.width: icon.height
                    onClicked: page.showTab(index)
                }
            }
        }
    }

    StackLayout {
        id: views
        anchors.fill: parent
        currentIndex: 0

        GuestTemporaryCardView {
            id: temporaryCardView
        }
        GuestGroupView {
            id: groupView
        }
        GuestMemoView {
            id: memoView
        }
    }
}

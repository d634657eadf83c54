import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names
import "varologic.js" as Logic

// Who is in the building, by kind, from the occupancy statistics; a checked line filters the people table
// beside it. On the people page it also clears the building after an evacuation.
Pane {
    id: panel

    property bool isShowClearButton: true
    property bool isButtonCheckable: true
    property string currentViewTitle: qsTr("Сотрудники")
    property real buttonFontSize: Style.fontSizeN
    // Only the panel with the clear button needs the dialog (and its list of reasons).
    readonly property var evacuationDialog: evacuationLoader.item

    signal clientFilterClicked(var clientTypeArray, bool isInBuilding)
    signal temporaryCardClicked()

    function refreshLastClearButtonText() {
        var time = clientStatistic.lastClearTime
        // Not read back from the item: a hidden page makes every item in it read as invisible.
        var hasEvacuation = Logic.isValidDate(time)
        lastEvacuationButton.visible = hasEvacuation
        if (!hasEvacuation)
            return
        lastEvacuationButton.text = Logic.lastEvacuationText(clientStatistic.lastClearCount,
                                                             clientStatistic.lastGroupsCount,
                                                             clientStatistic.lastGroupsClientCount,
                                                             time.toLocaleString(Qt.locale("ru_RU"), "dd.MM.yy hh:mm"))
    }

    // A checked line first names what the table shows, then asks for it.
    function choose(title, clientTypes, isInBuilding) {
        app.updateSessionTime()
        currentViewTitle = title
        clientFilterClicked(clientTypes, isInBuilding)
    }

    objectName: Names.names.statisticPanel
    implicitWidth: temporaryCardsButton.implicitWidth + 20
    padding: 0
    topPadding: 6
    background: Rectangle { color: Style.colorHeaderBackground }

    Component.onCompleted: {
        allStaffButton.checked = true
        if (evacuationDialog)
            evacuationDialog.refreshReasons()
        refreshLastClearButtonText()
    }
    onVisibleChanged: {
        if (visible)
            allStaffButton.checked = true
    }

    Connections {
        target: clientStatistic
        function onLastClearCountChanged() { panel.refreshLastClearButtonText() }
        function onLastClearTimeChanged() { panel.refreshLastClearButtonText() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ClientStatisticButton {
            objectName: Names.names.statisticButtonPrefix + "all"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: panel.isButtonCheckable
            isIndicatorShown: panel.isButtonCheckable
            text: qsTr("Всего человек в здании: <b>") + clientStatistic.allClient + "</b>"
            onCheckedChanged: if (checked) panel.choose(qsTr("Люди в здании"), clientStatistic.allClientTypeList(), true)
        }
        ClientStatisticButton {
            objectName: Names.names.statisticButtonPrefix + "allStudents"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: panel.isButtonCheckable
            isIndicatorShown: panel.isButtonCheckable
            text: qsTr("Всего студентов: ") + clientStatistic.allStudentCount
            onCheckedChanged: if (checked) panel.choose(qsTr("Студенты"), clientStatistic.studentTypeList(), false)
        }
        ClientStatisticButton {
            objectName: Names.names.statisticButtonPrefix + "studentsInside"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: panel.isButtonCheckable
            isIndicatorShown: panel.isButtonCheckable
            horizontalAlignment: Text.AlignRight
            text: qsTr("<b>из них в здании: ") + clientStatistic.studentCount + "</b>"
            onCheckedChanged: if (checked) panel.choose(qsTr("Студенты в здании"), clientStatistic.studentTypeList(), true)
        }
        ClientStatisticButton {
            id: allStaffButton
            objectName: Names.names.statisticButtonPrefix + "allStaff"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: panel.isButtonCheckable
            isIndicatorShown: panel.isButtonCheckable
            text: qsTr("Всего сотрудников: ") + clientStatistic.allStuffCount
            onCheckedChanged: if (checked) panel.choose(qsTr("Сотрудники"), clientStatistic.stuffTypeList(), false)
        }
        ClientStatisticButton {
            objectName: Names.names.statisticButtonPrefix + "staffInside"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: panel.isButtonCheckable
            isIndicatorShown: panel.isButtonCheckable
            horizontalAlignment: Text.AlignRight
            text: qsTr("<b>из них в здании: ") + clientStatistic.stuffCount + "</b>"
            onCheckedChanged: if (checked) panel.choose(qsTr("Сотрудники в здании"), clientStatistic.stuffTypeList(), true)
        }
        ClientStatisticButton {
            objectName: Names.names.statisticButtonPrefix + "others"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: panel.isButtonCheckable
            isIndicatorShown: panel.isButtonCheckable
            text: qsTr("<b>Других в здании: ") + clientStatistic.anotherCount + "</b>"
            onCheckedChanged: if (checked) panel.choose(qsTr("Другие в здании"), clientStatistic.anotherClientTypeList(), true)
        }
        ClientStatisticButton {
            objectName: Names.names.statisticButtonPrefix + "visitors"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: panel.isButtonCheckable
            isIndicatorShown: panel.isButtonCheckable
            text: qsTr("<b>Посетителей в здании: ") + clientStatistic.allGuestCount + "</b>"
            onCheckedChanged: if (checked) panel.choose(qsTr("Посетители"), clientStatistic.allGuestTypeList(), true)
        }
        ClientStatisticButton {
            objectName: Names.names.statisticButtonPrefix + "groups"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: false
            isIndicatorShown: false
            horizontalAlignment: Text.AlignRight
            text: qsTr("<b>Вошло в составе групп: ") + clientStatistic.guestGroupCount + "</b>"
        }
        ClientStatisticButton {
            id: temporaryCardsButton
            objectName: Names.names.statisticButtonPrefix + "temporaryCards"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: panel.isButtonCheckable
            isIndicatorShown: false
            horizontalAlignment: Text.AlignRight
            text: qsTr("<b>Вошло по временным пропускам: ") + clientStatistic.tempGuestCardsCount + "</b>"
            onCheckedChanged: {
                if (checked) {
                    app.updateSessionTime()
                    panel.currentViewTitle = qsTr("По временным пропускам")
                    panel.temporaryCardClicked()
                }
            }
        }
        ClientStatisticButton {
            id: lastEvacuationButton
            objectName: Names.names.statisticButtonPrefix + "lastEvacuation"
            Layout.fillWidth: true
            font.pointSize: panel.buttonFontSize
            checkable: false
            isIndicatorShown: false
            visible: false
        }

        VaroHeaderButton {
            objectName: Names.names.clearBuildingButton
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            Layout.preferredWidth: Math.min(220, panel.width - 20)
            Layout.preferredHeight: 60
            visible: panel.isShowClearButton
            text: qsTr("Сбросить")
            Material.background: Style.colorBackground
            onClicked: {
                app.updateSessionTime()
                panel.evacuationDialog.openCleared()
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    Loader {
        id: evacuationLoader
        active: panel.isShowClearButton
        // By its file: where the panel has no clear button the dialog is not even compiled.
        source: "EvacuationConfirmDialog.qml"
        // A popup made by a loader has no item to open over until it is given one.
        onLoaded: item.parent = panel
    }
}

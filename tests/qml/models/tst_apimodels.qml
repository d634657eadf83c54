import QtQuick
import QtQuick.Controls
import QtTest
import Backend 1.0

Item {
    id: root
    width: 1000
    height: 600

    CheckPointGroupsApiModel {
        id: groups
        serviceId: postServiceId
    }

    // One journal column per group, as the journal page builds them.
    Repeater {
        id: columns
        model: groups
        delegate: Item {
            id: column
            required property var checkPointIdList
            required property string groupName
            property alias journal: journalModel
            property alias view: list
            width: 300
            height: 200
            ListView {
                id: list
                anchors.fill: parent
                model: CheckPointJournalApiModel {
                    id: journalModel
                    limit: 7
                    checkPointIdList: column.checkPointIdList
                }
                delegate: Item {
                    required property string fullShortText
                    required property string photoDetailText
                    required property color descColor
                    property string shortText: fullShortText
                    property color rowColor: descColor
                    width: 300
                    height: 20
                }
            }
        }
    }

    CheckPointJournalApiModel {
        id: journalFromJs
        limit: 5
    }

    ClientInZonesApiModel {
        id: staff
        statisticZoneIdList: statisticZones
        isLoadOnlyInBuilding: false
        pageSize: 20
    }

    TableView {
        id: staffTable
        width: 800
        height: 300
        clip: true
        model: staff
        delegate: Rectangle {
            implicitWidth: 200
            implicitHeight: 50
            property int state: clientStateType
            Text { text: name }
        }
    }

    ComboBox {
        id: checkPointBox
        width: 400
        textRole: "codifierName"
        valueRole: "codifierId"
        model: CodifierApiModel {
            id: checkPointModel
            entityName: "check_point"
            filterField: "id"
            uuidFilterValueList: checkPointIds
            isNeedAddFirstEmptyRow: true
            firstEmptyRowText: "Выберите проходную для пропуска группы"
        }
    }

    GuestMemoModel {
        id: memos
        currentZoneId: zoneId
    }

    GuestMemoFilteredModel {
        id: filteredMemos
        sourceModel: memos
    }

    ClientFirstLetterApiModel {
        id: letters
    }

    ClientFirstLetterFilteredModel {
        id: staffLetters
        sourceModel: letters
        isOnlyActual: true
    }

    TestCase {
        name: "ServerModelsInQml"
        when: windowShown

        function test_enumerations() {
            compare(ClientInZonesApiModel.ClientInBuilding, 1)
            compare(ClientInZonesApiModel.ClientExitRecently, 2)
            compare(ClientInZonesApiModel.ClientInAnotherBuilding, 3)
            verify(CodifierApiModel.IconUrlRole > CodifierApiModel.CodifierIdRole)
            verify(ClientCodifiersModel.ClientPhotoUrlRole !== undefined)
        }

        function test_groupsFeedTheirJournalColumns() {
            tryCompare(columns, "count", 3, 10000)
            for (var i = 0; i < columns.count; ++i) {
                var column = columns.itemAt(i)
                verify(column.groupName.length > 0)
                tryVerify(function () { return column.view.count === 7 }, 10000, "journal rows of group " + i)
                var first = column.view.itemAtIndex(0)
                verify(first.shortText.length > 0)
                verify(first.rowColor.a > 0)
            }
        }

        function test_journalTakesAJsArrayOfIds() {
            var ids = demo.check_point_id_list
            journalFromJs.checkPointIdList = [ids[0], "{" + ids[1] + "}"]
            tryCompare(journalFromJs, "count", 5, 10000)
            compare(journalFromJs.checkPointIdList.length, 2)
            compare(journalFromJs.checkPointIdList[1], ids[1])
        }

        function test_tablePagesInWhenScrolled() {
            staff.clientTypeId = []
            staff.surnameFilter = ""
            staff.refresh()
            tryVerify(function () { return staff.count >= 20 }, 10000, "first page")
            var first = staff.count
            tryVerify(function () { return !staff.isLoading }, 10000)
            for (var step = 0; step < 20 && staff.count <= first; ++step) {
                staffTable.contentY = staffTable.contentHeight
                wait(50)
            }
            verify(staff.count > first, "the table asked for more rows at its end")
        }

        function test_peopleTypesFromJs() {
            staff.clientTypeId = [7]
            staff.surnameFilter = "К"
            staff.refresh()
            tryVerify(function () { return !staff.isLoading && staff.count > 0 }, 10000)
            for (var row = 0; row < Math.min(staff.count, 10); ++row)
                compare(staff.get(row).clientTypeId, 7)
            compare(staff.clientTypeId[0], 7)
        }

        function test_comboOverCodifier() {
            checkPointModel.refresh()
            tryCompare(checkPointBox, "count", demo.check_point_id_list.length + 1, 10000)
            checkPointBox.currentIndex = 0
            compare(checkPointBox.currentText, "Выберите проходную для пропуска группы")
            var id = demo.check_point_id_list[1]
            var index = checkPointBox.indexOfValue(id)
            verify(index > 0)
            compare(checkPointModel.indexOfCodifierId("{" + id + "}"), index)
            var icon = checkPointModel.data(checkPointModel.index(index, 0), CodifierApiModel.IconUrlRole)
            verify(String(icon).endsWith(".svg"))
        }

        function test_filteredMemos() {
            memos.refresh()
            tryVerify(function () { return memos.count > 5 }, 10000)
            filteredMemos.filterString = "ПРОПУСК ВЫДАН"
            verify(filteredMemos.rowCount() > 0)
            verify(filteredMemos.rowCount() < memos.count)
            filteredMemos.filterString = ""
            compare(filteredMemos.rowCount(), memos.count)
        }

        function test_lettersOfTypes() {
            letters.refresh()
            tryVerify(function () { return letters.count > 10 }, 10000)
            staffLetters.clientTypeIdList = [7]
            var staffCount = staffLetters.rowCount()
            verify(staffCount > 0 && staffCount <= letters.count)
            staffLetters.clientTypeIdList = [99]
            compare(staffLetters.rowCount(), 0)
            compare(staffLetters.clientTypeIdList.length, 1)
        }
    }
}

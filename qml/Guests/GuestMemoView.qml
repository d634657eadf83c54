import QtQuick
import QtQuick.Controls
import Backend 1.0
import VaroStyle 1.0
import "../VaroCompanents/dialoglogic.js" as DialogLogic
import "../VaroCompanents/objectnames.js" as Names

// The pass requests (guest memos) of the building; the selected row's button opens its memo.
Rectangle {
    id: view

    property string stringFilter: ""
    property alias guestMemoModel: memoModel
    property alias guestMemoMyIdWindow: memoWindow
    property alias photoWindow: memoTable.photoWindow
    property alias currentId: memoTable.currentId

    color: Style.colorItemEvenBackground

    onVisibleChanged: {
        if (visible)
            memoModel.refresh()
    }
    onStringFilterChanged: {
        memoTable.scrollToTop()
        app.updateSessionTime()
    }

    GuestMemoModel {
        id: memoModel
        currentZoneId: app.currentZoneId
    }

    GuestMemoFilteredModel {
        id: filteredModel
        sourceModel: memoModel
        filterString: view.stringFilter
    }

    GuestTableView {
        id: memoTable
        objectName: Names.names.memoTable
        anchors.fill: parent
        model: filteredModel
        keyRole: "memoId"
        textRole: "guestTableData"
        cellNamePrefix: Names.names.memoCellPrefix
        photoRoles: ({ 0: "photoUrl", 4: "resposiblePhotoUrl" })
        leftAlignedColumns: [0, 4]
        labelLines: function (column) { return column === 2 || column === 3 ? 1 : 4 }
        columnWidths: DialogLogic.memoColumnWidths
        actionText: function (row) {
            if (row.guestMemoStateId === Varo.PassageIssued)
                return ""
            return serviceSettings.hasReaders ? qsTr("Выдать пропуск") : qsTr("Пропустить клиента")
        }
        onActionClicked: function (row) {
            console.info("memo chosen in the list:", memoTable.currentId)
            app.updateSessionTime()
            memoWindow.fillByMemoId(memoTable.currentId)
            memoWindow.open()
        }
    }


    Connections {
        target: guestMemoObject
        function onSaved(isOk, errorText) {
            if (isOk)
                memoModel.refresh()
        }
    }

    GuestMemoWindow {
        id: memoWindow
        objectName: Names.names.listMemoWindow
    }
}

import QtQuick
import QtQuick.Controls
import Backend 1.0
import VaroStyle 1.0
import "../VaroCompanents/dialoglogic.js" as DialogLogic
import "../VaroCompanents/objectnames.js" as Names

// Guest groups of the building; the selected row's button lets the group in or out.
Rectangle {
    id: view

    property string stringFilter: ""
    property var groupId

    color: Style.colorItemEvenBackground

    onVisibleChanged: {
        if (visible)
            groupModel.refresh()
    }
    onStringFilterChanged: {
        groupTable.scrollToTop()
        app.updateSessionTime()
    }

    GuestGroupModel {
        id: groupModel
        currentZoneId: app.currentZoneId
    }

    GuestGroupFilteredModel {
        id: filteredModel
        sourceModel: groupModel
        filterString: view.stringFilter
    }

    GuestTableView {
        id: groupTable
        objectName: Names.names.groupTable
        anchors.fill: parent
        model: filteredModel
        keyRole: "groupId"
        textRole: "guestGroupData"
        cellNamePrefix: Names.names.groupCellPrefix
        photoRoles: ({ 0: "responsiblePhotoUrl" })
        leftAlignedColumns: [0]
        // The purpose may take two words' lines on a narrow column; entry and exit are a date and a time, the
        // time going under the date there.
        labelLines: function (column) { return column <= 1 ? 4 : (column === 5 ? 1 : 2) }
        columnWidths: DialogLogic.groupColumnWidths
        actionAllowed: DialogLogic.isStrongAuth(app.authType, VezudedeQmlApp.NotAuth, VezudedeQmlApp.PinCodeAuth)
        actionText: function (row) { return DialogLogic.groupActionText(row.groupStateId) }
        onActionClicked: function (row) {
            app.updateSessionTime()
            view.groupId = row.groupId
            groupWindow.clear()
            groupWindow.loadData(view.groupId)
            groupWindow.open()
        }
    }

    GuestEnterGroupWindow {
        id: groupWindow
        objectName: Names.names.listGroupWindow
    }
}

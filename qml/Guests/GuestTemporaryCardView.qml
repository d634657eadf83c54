import QtQuick
import QtQuick.Controls
import Backend 1.0
import VaroStyle 1.0
import "../VaroCompanents"
import "../VaroCompanents/dialoglogic.js" as DialogLogic
import "../VaroCompanents/objectnames.js" as Names

// Temporary passes issued in the building; a pass handed back is withdrawn by reading its card.
Rectangle {
    id: view

    property string stringFilter: ""
    property var temporaryCardId
    readonly property var sizes: DialogLogic.temporaryCardSizes(width, height)

    color: Style.colorItemEvenBackground

    onVisibleChanged: {
        if (visible)
            cardModel.refresh()
    }
    onStringFilterChanged: {
        cardTable.scrollToTop()
        app.updateSessionTime()
    }

    GuestTemporaryCardModel {
        id: cardModel
        currentZoneId: app.currentZoneId
    }

    GuestTemporaryCardFilteredModel {
        id: filteredModel
        sourceModel: cardModel
        filterString: view.stringFilter
    }

    GuestTemporaryCardObject {
        id: cardObject
        vezudedeId: app.clientId
        buildingId: app.currentZoneId
        onSaved: function (isOk, errorText) {
            if (isOk) {
                cardWindow.isWaitCard = false
                cardWindow.titleText = qsTr("Пропуск у клиента аннулирован.\nТеперь его можно выдать другому пользователю.")
                cardModel.refresh()
                closeTimer.restart()
            } else {
                cardWindow.showFailure(errorText)
            }
        }
    }

    GuestTableView {
        id: cardTable
        objectName: Names.names.temporaryCardTable
        anchors.fill: parent
        model: filteredModel
        keyRole: "modelId"
        textRole: "cardData"
        cellNamePrefix: Names.names.temporaryCardCellPrefix
        photoRoles: ({ 0: "photoUrl", 4: "resposiblePhotoUrl" })
        leftAlignedColumns: [0, 4]
        // Entry and exit are a date and a time: on a narrow column the time goes under the date.
        labelLines: function (column) { return column === 2 || column === 3 ? 2 : 4 }
        // Purpose, entry and exit take their text's width within the size rule's bounds.
        measuredColumns: [1, 2, 3]
        headerFontSize: view.sizes.large ? Style.fontSizeN : Style.fontSizeXS
        columnWidths: function (tableWidth, natural) {
            return DialogLogic.temporaryCardColumnWidths(tableWidth, natural, view.sizes)
        }
        actionAllowed: DialogLogic.isStrongAuth(app.authType, VezudedeQmlApp.NotAuth, VezudedeQmlApp.PinCodeAuth)
        actionText: function (row) { return row.isCardActive ? qsTr("Забрать пропуск") : "" }
        onActionClicked: function (row) {
            app.updateSessionTime()
            cardWindow.isWaitCard = true
            cardWindow.titleText = qsTr("Приложите к считывателю пропуск\nкоторый вернул посетитель")
            cardWindow.open()
            view.temporaryCardId = row.cardId
        }
    }

    WaitCardWindow {
        id: cardWindow
        objectName: Names.names.withdrawCardWindow
        waitText: cardObject.waitText
        onNewCardReaded: function (cardUuid) {
            cardObject.removeClientTemporaryCard(view.temporaryCardId, cardUuid)
        }
    }

    WallClockTimer {
        id: closeTimer
        interval: 3000
        onTriggered: {
            cardTable.photoWindow.close()
            cardWindow.close()
        }
    }
}

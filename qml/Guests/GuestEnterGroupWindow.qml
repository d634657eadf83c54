import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "../VaroCompanents"
import "../VaroCompanents/dialoglogic.js" as DialogLogic
import "../VaroCompanents/objectnames.js" as Names

// One guest group let in and out through a checkpoint: purpose, responsible person, checkpoint and head count,
// then one step button that follows the group's state while the turnstile counts the guests.
//
// The three boxes show what the group holds (a loaded group's own purpose and responsible, or the guard's
// choices for a new one), kept by VaroChoiceHold across every reload of their lists; the steps send the held
// values, never a list's current row.
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    property alias groupId: groupObject.guestGroupId
    property alias groupObject: groupObject
    readonly property var step: DialogLogic.groupStep(groupObject.groupState)

    function loadData(id) {
        return groupObject.loadData(id)
    }

    function clear() {
        checkPointModel.refresh()
        responsibleCombo.refreshData()
        groupObject.clear()
        groupObject.vezudedeId = app.clientId
        groupObject.buildingId = app.currentZoneId
        onlyInBuildingBox.checked = false
        responsibleHold.hold(null)
        headCount.value = 0
        console.info("default group checkpoint:", guestSettings.defaultGroupCheckPointId)
        selectDefaultCheckPoint()
    }

    // The post's gate for a new group, once the gates' list holds it (otherwise the box keeps what it holds).
    function selectDefaultCheckPoint() {
        if (checkPointCombo.varoIndexOfValue(guestSettings.defaultGroupCheckPointId) > 0)
            checkPointHold.hold(guestSettings.defaultGroupCheckPointId)
    }

    function showError(errorString) { showMessage(errorString, qsTr("Ошибка")) }
    function showMessage(messageString, titleString) {
        messageDialog.title = titleString ? titleString : ""
        messageDialog.popup(messageString)
    }

    function checkData() {
        if (!DialogLogic.isStrongAuth(app.authType, VezudedeQmlApp.NotAuth, VezudedeQmlApp.PinCodeAuth)) {
            showError(qsTr("Для провода группы необходимо авторизоваться в АРМ охранника по пальцу или карте"))
            return false
        }
        if (!responsibleHold.holds) {
            responsibleCombo.forceActiveFocus()
            showError(qsTr("Не указан ответственный"))
            return false
        }
        if (!checkPointHold.holds) {
            checkPointCombo.forceActiveFocus()
            showError(qsTr("Не указана проходная"))
            return false
        }
        if (!purposeHold.holds) {
            purposeCombo.forceActiveFocus()
            showError(qsTr("Не указана цель визита"))
            return false
        }
        groupObject.guestVisitPurposeId = purposeHold.value
        return true
    }

    function nextStep() {
        app.updateSessionTime()
        if (!checkData())
            return
        groupObject.checkPointId = checkPointHold.value
        groupObject.responsibleId = responsibleHold.value
        groupObject.guestCount = headCount.value
        var sent
        switch (groupObject.groupState) {
        case GuestGroupObject.GroupClear:
        case GuestGroupObject.GroupRestartEnter:
            sent = groupObject.startEnter()
            break
        case GuestGroupObject.GroupStartEnter:
            sent = groupObject.stopEnter()
            break
        case GuestGroupObject.GroupRestartExit:
            sent = groupObject.startExit()
            break
        case GuestGroupObject.GroupStartExit:
            sent = groupObject.stopExit()
            break
        default:
            dialog.close()
            return
        }
        if (!sent)
            showError(groupObject.lastError)
    }

    readonly property bool isClear: groupObject.groupState === GuestGroupObject.GroupClear
    readonly property bool canChooseCheckPoint: [GuestGroupObject.GroupClear, GuestGroupObject.GroupFill,
        GuestGroupObject.GroupRestartEnter, GuestGroupObject.GroupRestartExit].indexOf(groupObject.groupState) >= 0

    anchors.centerIn: Overlay.overlay
    width: Math.min(1000, Overlay.overlay ? Overlay.overlay.width - 40 : 1000)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 20 : implicitHeight)
    modal: true
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN

    Component.onCompleted: {
        checkPointModel.refresh()
        responsibleCombo.refreshData()
        purposeModel.refresh()
        purposeHold.hold(null)
    }

    VaroChoiceHold {
        id: purposeHold
        box: purposeCombo
        givenText: groupObject.guestVisitPurposeName
        // The responsible people offered follow the purpose; a new purpose calls for a new choice of them.
        onValueChanged: {
            responsibleCombo.additionFilterValue = holds ? String(value) : ""
            responsibleCombo.refreshData()
        }
        onChosen: function (changed) {
            if (changed)
                responsibleHold.hold(null)
        }
    }
    VaroChoiceHold {
        id: responsibleHold
        box: responsibleCombo
        givenText: groupObject.responsibleName
    }
    VaroChoiceHold {
        id: checkPointHold
        box: checkPointCombo
    }

    GuestGroupObject {
        id: groupObject
        onGroupStateChanged: {
            var shown = DialogLogic.groupStep(groupState)
            if (shown.realCountShown !== undefined)
                realCountRow.visible = shown.realCountShown
            if (shown.realCountCaption)
                realCountCaption.text = shown.realCountCaption
        }
        onRealCountChanged: realCountBox.value = groupObject.realCount
        onRealExitCountChanged: realCountBox.value = groupObject.realExitCount
        onGuestCountChanged: headCount.value = groupObject.guestCount
        onResponsibleIdChanged: responsibleHold.hold(groupObject.responsibleId)
        onGuestVisitPurposeIdChanged: purposeHold.hold(groupObject.guestVisitPurposeId)
        onSaved: function (isOk, errorText) {
            console.info("guest group saved:", isOk, errorText)
            if (!isOk)
                dialog.showError(errorText)
        }
    }

    CodifierApiModel {
        id: purposeModel
        entityName: "guest_visit_purpose_group"
        filterField: "building_id"
        filterValue: app.currentZoneId
        isNeedAddFirstEmptyRow: true
        firstEmptyRowText: qsTr("Выберите цель визита")
    }

    CodifierApiModel {
        id: checkPointModel
        entityName: "check_point"
        filterField: "enter_zone_id"
        uuidFilterValueList: serviceSettings.statisticZoneIdList
        isNeedAddFirstEmptyRow: true
        firstEmptyRowText: qsTr("Выберите проходную для пропуска группы")
    }

    contentItem: Flickable {
        id: flickable
        implicitWidth: grid.implicitWidth
        implicitHeight: grid.implicitHeight
        contentHeight: grid.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Only a dialog taller than the window scrolls: a bar for a pixel's rounding would cover the boxes' right
        // ends.
        ScrollBar.vertical: ScrollBar {
            policy: flickable.contentHeight > flickable.height + 1 ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        GridLayout {
            id: grid
            width: parent.width
            columns: 2
            columnSpacing: 20
            rowSpacing: 6

            VaroCaptionLabel {
                objectName: Names.names.groupStateText
                Layout.columnSpan: 2
                Layout.fillWidth: true
                text: groupObject.stateText
                font.pointSize: Style.fontSizeXL
                maximumLineCount: 5
                wrapMode: Text.WordWrap
            }

            VaroLabel {
                text: qsTr("Цель визита: ")
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
                Layout.maximumWidth: dialog.width / 3
            }
            VaroComboBox {
                id: purposeCombo
                objectName: Names.names.groupPurposeCombo
                Layout.fillWidth: true
                maximumComboLength: 70
                enabled: dialog.isClear
                model: purposeModel
                displayText: purposeHold.displayText
            }

            VaroLabel {
                Layout.columnSpan: 2
                Layout.fillWidth: true
                text: qsTr("Для пропуска организованной группы гостей необходимо выбрать ответственное лицо")
            }

            VaroClientCodifierComboBox {
                id: responsibleCombo
                objectName: Names.names.groupResponsibleCombo
                Layout.columnSpan: 2
                Layout.fillWidth: true
                enabled: dialog.isClear
                clientEntityName: "client_with_admin_group"
                firstEmptyRowText: qsTr("Выберите ответственное лицо")
                additionFilterField: "guest_visit_purpose_id"
                onlyInBuilding: onlyInBuildingBox.checked
                displayText: responsibleHold.displayText
                onPhotoClicked: {
                    photoWindow.imageSource = imageSource
                    photoWindow.open()
                }
            }

            CheckBox {
                id: onlyInBuildingBox
                Layout.columnSpan: 2
                Layout.alignment: Qt.AlignRight
                enabled: dialog.isClear
                text: qsTr("Показывать только ответственных в здании")
                checked: false
            }

            VaroLabel {
                text: qsTr("Проходная для пропуска группы гостей")
                horizontalAlignment: Text.AlignRight
                Layout.maximumWidth: dialog.width / 3
                Layout.fillWidth: true
            }
            VaroImageComboBox {
                id: checkPointCombo
                objectName: Names.names.groupCheckPointCombo
                Layout.fillWidth: true
                maximumComboLength: 70
                iconHeight: 60
                enabled: dialog.canChooseCheckPoint
                model: checkPointModel
                displayText: checkPointHold.displayText
                // The gates may come after clear(), as when the dialog is first made on opening: a new group
                // still starts at the post's gate.
                onCountChanged: {
                    if (dialog.isClear && !checkPointHold.holds)
                        dialog.selectDefaultCheckPoint()
                }
            }

            VaroLabel {
                text: dialog.isClear ? qsTr("Укажите количество человек в группе") : qsTr("Количество человек в группе")
                horizontalAlignment: Text.AlignRight
                Layout.maximumWidth: dialog.width / 3
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                enabled: dialog.isClear || groupObject.groupState === GuestGroupObject.GroupFill
                SpinBox {
                    id: headCount
                    objectName: Names.names.groupHeadCount
                    from: 0
                    to: 100
                    editable: true
                    font.pointSize: Style.fontSizeXL
                    onValueChanged: headSlider.value = value
                }
                Slider {
                    id: headSlider
                    Layout.preferredWidth: 600
                    Layout.maximumWidth: 600
                    Layout.fillWidth: true
                    Layout.preferredHeight: 50
                    from: 0
                    to: 100
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    handle.implicitWidth: 40
                    handle.implicitHeight: 40
                    onMoved: headCount.value = value
                }
            }

            VaroLabel {
                id: realCountCaption
                visible: realCountRow.visible
                text: qsTr("Вошли через турникет")
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
                Layout.maximumWidth: dialog.width / 3
            }
            RowLayout {
                id: realCountRow
                visible: false
                SpinBox {
                    id: realCountBox
                    objectName: Names.names.groupRealCount
                    from: 0
                    to: 100
                    editable: false
                    // Only the turnstile changes it. Left enabled, so the count the guard watches is drawn in
                    // the text colour and not greyed out; clicks, the wheel and the keys do nothing.
                    wheelEnabled: false
                    focusPolicy: Qt.NoFocus
                    font.pointSize: Style.fontSizeXL

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.AllButtons
                    }
                }
            }

            VaroRoundButton {
                id: stepButton
                objectName: Names.names.groupStepButton
                Layout.columnSpan: 2
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 360
                Layout.preferredHeight: 70
                radius: 20
                highlighted: true
                font.family: Style.fontFamilyNormal
                font.pointSize: 16
                text: dialog.step.text
                icon.source: "../images/input.svg"
                icon.color: "transparent"
                icon.width: 40
                icon.height: 40
                // One step at a time: the next waits for the server's answer to this one.
                enabled: !groupObject.busy
                onClicked: dialog.nextStep()
            }

            VaroLabel {
                objectName: Names.names.groupWaitText
                Layout.columnSpan: 2
                Layout.alignment: Qt.AlignHCenter
                visible: groupObject.busy
                text: groupObject.waitText
                textFormat: Text.PlainText
            }
        }
    }

    VaroPhotoWindow {
        id: photoWindow
    }

    VaroPopupMessageDialog {
        id: messageDialog
        objectName: Names.names.groupMessage
        title: qsTr("Ошибка")
        messageText: qsTr("Непонятная ошибка")
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "../VaroCompanents"
import "../CheckPoint"
import "../VaroCompanents/objectnames.js" as Names

// A guest memo and every action on it: temporary card, the visitor's own card, fingerprints, extension, or a
// plain passage on a post without readers. Consents are printed before the action that needs them. All memo
// dialogs of the scene show the one guestMemoObject.
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    readonly property bool isLoaded: guestMemoObject.state === GuestMemoVezudedeObject.MemoLoadedState
    readonly property bool showsResponsibleBox: guestMemoObject.clientResponsible === ""
    readonly property bool showsPurposeBox: guestMemoObject.visitPurpose === ""
    readonly property bool privateConsentMissing: !guestMemoObject.hasPrivateDataConsent
                                                  && !guestMemoObject.isPrivateDataConsentHandWrited
    readonly property bool biometricConsentMissing: !guestMemoObject.hasBiometricDataConsent
                                                    && !guestMemoObject.isBiometricDataConsentHandWrited
    property alias printDialog: printDialog
    property alias waitCardWindow: waitCardWindow
    property alias registryTemplate: registryTemplate
    property alias openCheckPointWindow: openCheckPointWindow
    property alias photoWindow: photoWindow
    property alias closeTimer: closeTimer
    // A memo is filled before its dialog is shown: what the object says while this dialog starts the memo is
    // kept until the dialog is on screen (a QR code that cannot be read says so at once).
    property bool isStartingMemo: false
    property string pendingError: ""

    function bindConsentBoxes() {
        privateConsentBox.checked = Qt.binding(function () {
            return guestMemoObject.hasPrivateDataConsent || guestMemoObject.isPrivateDataConsentPrinted
        })
        biometricConsentBox.checked = Qt.binding(function () {
            return guestMemoObject.hasBiometricDataConsent || guestMemoObject.isBiometricDataConsentPrinted
        })
    }

    function startMemo() {
        pendingError = ""
        purposeCombo.currentIndex = 0
        responsibleCombo.currentIndex = 0
        privateConsentBox.checked = false
        biometricConsentBox.checked = false
        guestMemoObject.clear()
        // A tick the guard gave the last visitor by hand must not stick; the memo's own consents show again.
        bindConsentBoxes()
    }
    function fillByLastDocument() {
        startMemo()
        guestMemoObject.fillLastFromUdl()
    }
    function fillByMemoId(selectMemoId) {
        startMemo()
        guestMemoObject.fillByMemoId(selectMemoId)
    }
    function fillByQrCode(qrCode) {
        startMemo()
        isStartingMemo = true
        guestMemoObject.fillByQrCode(qrCode)
        isStartingMemo = false
    }

    function showError(errorString) { showMessage(errorString, qsTr("Ошибка")) }
    function showMessage(messageString, titleString) {
        errorMemoDialog.title = titleString ? titleString : ""
        errorMemoDialog.popup(messageString)
    }

    function getCardUid(getIsConstandCard) {
        waitCardWindow.titleText = qsTr("Приложите карту доступа к считывателю\nили введите uid карты вручную")
        waitCardWindow.cardUid = ""
        waitCardWindow.isConstantCard = getIsConstandCard
        waitCardWindow.isWaitCard = true
        waitCardWindow.open()
    }

    function openClientCheckPoint() {
        openCheckPointWindow.clear()
        openCheckPointWindow.clientId = guestMemoObject.memoClientId
        openCheckPointWindow.open()
    }

    function checkData() {
        if (serviceSettings.hasReaders && (app.authType === VezudedeQmlApp.NotAuth
                                           || app.authType === VezudedeQmlApp.PinCodeAuth)) {
            showError(qsTr("Для выдачи пропуска необходимо авторизоваться в АРМ охранника по пальцу или карте"))
            return false
        }
        if (!isLoaded) {
            showError(qsTr("Данные еще не загружены"))
            return false
        }
        if (dialog.showsResponsibleBox) {
            if (responsibleCombo.currentIndex <= 0) {
                responsibleCombo.forceActiveFocus()
                showError(qsTr("Не указан ответственный"))
                return false
            }
            guestMemoObject.clientResponsibleId = responsibleCombo.currentValue
        }
        if (dialog.showsPurposeBox) {
            if (purposeCombo.currentIndex <= 0) {
                purposeCombo.forceActiveFocus()
                showError(qsTr("Не указана цель визита"))
                return false
            }
            guestMemoObject.visitPurposeId = purposeCombo.currentValue
        }
        return true
    }

    function saveMemo() {
        return guestMemoObject.saveMemo(registryTemplate.templateObject)
    }

    function askPrint(isConstantCard, isBiometric) {
        printDialog.isConstantCard = isConstantCard
        printDialog.isBiometric = isBiometric
        printDialog.open()
    }

    function letInWithoutReaders() {
        if (!checkData())
            return
        if (guestMemoObject.hasMemoClient) {
            openClientCheckPoint()
            return
        }
        guestMemoObject.isNeedOnlyExtend = false
        guestMemoObject.isNeedOnlySaveClient = true
        if (privateConsentMissing)
            askPrint(false, false)
        else
            saveMemo()
    }

    function issueCard(isConstantCard) {
        if (!checkData())
            return
        guestMemoObject.isNeedOnlyExtend = false
        guestMemoObject.isNeedOnlySaveClient = false
        if (privateConsentMissing)
            askPrint(isConstantCard, false)
        else
            getCardUid(isConstantCard)
    }

    function enrolFingers() {
        if (!checkData())
            return
        guestMemoObject.isNeedOnlyExtend = false
        guestMemoObject.isNeedOnlySaveClient = false
        if (biometricConsentMissing)
            askPrint(false, true)
        else
            registryTemplate.open()
    }

    function extendPassage() {
        if (!checkData())
            return
        if (guestMemoObject.canCreateTemplate) {
            guestMemoObject.isNeedOnlyExtend = false
            guestMemoObject.isNeedOnlySaveClient = false
            registryTemplate.open()
            return
        }
        guestMemoObject.isNeedOnlyExtend = true
        guestMemoObject.isNeedOnlySaveClient = false
        saveMemo()
    }

    function printConsent() {
        printDialog.close()
        app.updateSessionTime()
        if (printDialog.isBiometric) {
            if (guestMemoObject.printBiometricDataConsent()) {
                guestMemoObject.hasBiometricDataConsent = true
                guestMemoObject.isBiometricDataConsentPrinted = true
                bindConsentBoxes()
                registryTemplate.open()
            }
            return
        }
        if (guestMemoObject.printPrivateDataConsent()) {
            guestMemoObject.hasPrivateDataConsent = true
            guestMemoObject.isPrivateDataConsentPrinted = true
            bindConsentBoxes()
            getCardUid(printDialog.isConstantCard)
        }
    }

    // The passport photo stays on disk only while its memo is open.
    onClosed: guestMemoObject.forgetDocumentPhoto()

    anchors.centerIn: Overlay.overlay
    width: Math.min(1700, Overlay.overlay ? Overlay.overlay.width - 20 : 1700)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 10 : implicitHeight)
    modal: true
    clip: true
    padding: 12
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN
    // While a memo loads or saves nothing in it can be pressed, not even its close button, and a press beside
    // it does not close it either: the server's answer is shown here when it comes.
    enabled: dialog.isLoaded
    closePolicy: guestMemoObject.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)

    onOpened: {
        if (pendingError !== "") {
            showError(pendingError)
            pendingError = ""
        }
    }

    Component.onCompleted: {
        purposeModel.refresh()
        responsibleCombo.onlyInBuilding = false
        responsibleCombo.refreshData()
    }

    CodifierApiModel {
        id: purposeModel
        entityName: "guest_visit_purpose_vezudede"
        filterField: "building_id"
        filterValue: app.currentZoneId
        isNeedAddFirstEmptyRow: true
        firstEmptyRowText: qsTr("Выберите цель визита")
    }

    readonly property bool narrow: width < 1500

    // A round action button with a picture and up to two lines of text beside it, in the scene's colours.
    component ActionButton: VaroRoundButton {
        id: actionButton
        readonly property int iconSize: dialog.narrow ? 36 : 48
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: dialog.narrow ? 76 : 90
        radius: 20
        highlighted: true
        font.family: Style.fontFamilyNormal
        font.pointSize: dialog.narrow ? 12 : 16
        font.capitalization: Font.MixedCase
        icon.color: "transparent"
        contentItem: RowLayout {
            spacing: 6
            Image {
                Layout.preferredWidth: actionButton.iconSize
                Layout.preferredHeight: actionButton.iconSize
                source: actionButton.icon.source
                sourceSize.height: actionButton.iconSize * 2
                fillMode: Image.PreserveAspectFit
                opacity: actionButton.enabled ? 1 : 0.4
            }
            Label {
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: actionButton.text
                font: actionButton.font
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                fontSizeMode: Text.Fit
                minimumPointSize: 9
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: actionButton.enabled ? Style.colorForeground : "#8a8a8a"
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 6

        VaroCaptionLabel {
            objectName: Names.names.memoTitle
            Layout.fillWidth: true
            text: guestMemoObject.memoTitle
            font.pointSize: Style.fontSizeXL
            fontSizeMode: Text.Fit
            minimumPointSize: 10
            maximumLineCount: 5
            wrapMode: Text.WordWrap
        }

        // A save (or a load) awaiting the server: the dialog takes nothing meanwhile and says why.
        VaroCaptionLabel {
            objectName: Names.names.memoWaitText
            Layout.fillWidth: true
            visible: guestMemoObject.busy
            text: guestMemoObject.waitText
            textFormat: Text.PlainText
            font.pointSize: Style.fontSizeN
            wrapMode: Text.WordWrap
        }

        VaroCaptionLabel {
            objectName: Names.names.memoError
            Layout.fillWidth: true
            visible: guestMemoObject.memoError !== ""
            text: guestMemoObject.memoError
            font.pointSize: Style.fontSizeXL
            color: Style.colorItemBusyBackground
            fontSizeMode: Text.Fit
            minimumPointSize: 10
            maximumLineCount: 5
            wrapMode: Text.WordWrap
        }

        VaroCaptionLabel {
            objectName: Names.names.memoWarning
            Layout.fillWidth: true
            // The waiting line takes the notes' place for the moment, so the dialog keeps its height.
            visible: guestMemoObject.memoWarning !== "" && !guestMemoObject.busy
            text: guestMemoObject.memoWarning
            font.pointSize: Style.fontSizeN
            color: "#548235"
            fontSizeMode: Text.Fit
            minimumPointSize: 8
            maximumLineCount: 10
            wrapMode: Text.WordWrap
        }

        Frame {
            Layout.fillWidth: true
            Layout.fillHeight: true

            RowLayout {
                anchors.fill: parent
                spacing: 12

                VaroPhoto {
                    objectName: Names.names.memoPhoto
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredHeight: Math.min(300, Math.max(150, dialog.height - 420))
                    Layout.preferredWidth: Layout.preferredHeight * 0.8
                    implicitHeight: 300
                    imageSource: guestMemoObject.hasPhoto ? guestMemoObject.photoUrl : "../images/unknow.svg"
                    imageSourceSize.height: 300
                    onPhotoClicked: {
                        photoWindow.imageSource = imageSource
                        photoWindow.open()
                    }
                }

                GridLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    columns: 2
                    columnSpacing: 10
                    rowSpacing: 4

                    VaroLabel {
                        objectName: Names.names.memoClientFio
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        text: guestMemoObject.clientFio
                        font.bold: true
                        font.pointSize: Style.fontSizeXL
                        horizontalAlignment: Text.AlignLeft
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: 10
                        maximumLineCount: 5
                    }
                    VaroLabel {
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        text: guestMemoObject.document
                        horizontalAlignment: Text.AlignLeft
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: 10
                        maximumLineCount: 5
                    }

                    VaroLabel {
                        visible: responsibleText.visible
                        Layout.alignment: Qt.AlignTop
                        text: qsTr("Ответственный: ")
                    }
                    ClientInfo {
                        id: responsibleText
                        objectName: Names.names.memoResponsibleText
                        Layout.fillWidth: true
                        Layout.preferredHeight: 80
                        visible: !dialog.showsResponsibleBox && dialog.isLoaded
                        imageSource: guestMemoObject.clientResponsinbleHasPhoto ? guestMemoObject.clientResponsinblePhoto
                                                                               : "../images/unknow.svg"
                        imageSourceSize.height: 80
                        text: guestMemoObject.clientResponsible
                        onPhotoClicked: {
                            photoWindow.imageSource = imageSource
                            photoWindow.open()
                        }
                    }

                    VaroLabel {
                        visible: purposeText.visible
                        text: qsTr("Цель визита: ")
                    }
                    VaroLabel {
                        id: purposeText
                        objectName: Names.names.memoPurposeText
                        Layout.fillWidth: true
                        visible: !dialog.showsPurposeBox && dialog.isLoaded
                        text: guestMemoObject.visitPurpose
                        horizontalAlignment: Text.AlignLeft
                    }

                    VaroLabel {
                        visible: purposeBox.visible
                        text: qsTr("Цель визита: ")
                    }
                    Item {
                        id: purposeBox
                        Layout.fillWidth: true
                        Layout.preferredHeight: purposeCombo.implicitHeight
                        visible: dialog.showsPurposeBox
                        VaroComboBox {
                            id: purposeCombo
                            objectName: Names.names.memoPurposeCombo
                            anchors.fill: parent
                            maximumComboLength: 70
                            model: purposeModel
                            onActivated: {
                                app.updateSessionTime()
                                responsibleCombo.additionFilterValue = currentIndex > 0 ? currentValue : ""
                                responsibleCombo.refreshData()
                            }
                        }
                    }

                    VaroLabel {
                        visible: responsibleBox.visible
                        text: qsTr("Ответственный: ")
                    }
                    Item {
                        id: responsibleBox
                        Layout.fillWidth: true
                        Layout.preferredHeight: responsibleCombo.implicitHeight
                        visible: dialog.showsResponsibleBox
                        VaroClientCodifierComboBox {
                            id: responsibleCombo
                            objectName: Names.names.memoResponsibleCombo
                            anchors.fill: parent
                            clientEntityName: "client_with_admin"
                            additionFilterField: "guest_visit_purpose_id"
                            firstEmptyRowText: qsTr("Выберите ответственного")
                            onActivated: app.updateSessionTime()
                            onPhotoClicked: {
                                photoWindow.imageSource = imageSource
                                photoWindow.open()
                            }
                        }
                    }
                    CheckBox {
                        Layout.columnSpan: 2
                        Layout.alignment: Qt.AlignRight
                        visible: responsibleBox.visible
                        text: qsTr("Показывать только ответственных в здании")
                        checked: false
                        onCheckedChanged: responsibleCombo.onlyInBuilding = checked
                    }
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: dialog.narrow ? 1 : 2
            rowSpacing: 0
            columnSpacing: 10

            CheckBox {
                id: privateConsentBox
                objectName: Names.names.memoPrivateConsent
                Layout.fillWidth: true
                text: guestMemoObject.isPrivateDataConsentPrinted || guestMemoObject.hasPrivateDataConsent
                      ? qsTr("Согласие на обработку персональных данных заполнено")
                      : qsTr("Согласие на обработку персональных данных заполнено вручную")
                checked: guestMemoObject.hasPrivateDataConsent || guestMemoObject.isPrivateDataConsentPrinted
                enabled: !guestMemoObject.hasPrivateDataConsent
                onCheckedChanged: guestMemoObject.isPrivateDataConsentHandWrited = checked
            }
            CheckBox {
                id: biometricConsentBox
                objectName: Names.names.memoBiometricConsent
                Layout.fillWidth: true
                text: guestMemoObject.isBiometricDataConsentPrinted || guestMemoObject.hasBiometricDataConsent
                      ? qsTr("Согласие на обработку биометрических данных заполнено")
                      : qsTr("Согласие на обработку биометрических данных заполнено вручную")
                checked: guestMemoObject.hasBiometricDataConsent || guestMemoObject.isBiometricDataConsentPrinted
                enabled: !guestMemoObject.hasBiometricDataConsent
                onCheckedChanged: guestMemoObject.isBiometricDataConsentHandWrited = checked
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ActionButton {
                objectName: Names.names.openCheckPointButton
                visible: !serviceSettings.hasReaders
                enabled: !guestMemoObject.isErrorMemo
                text: qsTr("Пропустить \nклиента")
                icon.source: "../images/enter.png"
                onClicked: dialog.letInWithoutReaders()
            }
            ActionButton {
                objectName: Names.names.temporaryCardButton
                visible: serviceSettings.hasReaders
                enabled: guestMemoObject.canCreateTemporaryCard && !guestMemoObject.isErrorMemo
                text: qsTr("Выдать \nвременный пропуск")
                icon.source: "../images/temporary_card.svg"
                onClicked: dialog.issueCard(false)
            }
            ActionButton {
                objectName: Names.names.constantCardButton
                visible: serviceSettings.hasReaders
                enabled: guestMemoObject.canCreateConstantCard && !guestMemoObject.isErrorMemo
                text: qsTr("Зарегистрировать \nкарту клиента")
                icon.source: "../images/credit_card.svg"
                onClicked: dialog.issueCard(true)
            }
            ActionButton {
                objectName: Names.names.fingerTemplateButton
                visible: serviceSettings.hasReaders
                enabled: guestMemoObject.canCreateTemplate && !guestMemoObject.isErrorMemo
                text: qsTr("Зарегистрировать \nотпечатки пальцев")
                icon.source: "../images/fingerprint.svg"
                onClicked: dialog.enrolFingers()
            }
            ActionButton {
                objectName: Names.names.extendPassageButton
                visible: serviceSettings.hasReaders
                enabled: guestMemoObject.canExtendClient && !guestMemoObject.isErrorMemo
                text: qsTr("Продлить существующий пропуск")
                icon.source: "../images/hourglass_empty.svg"
                onClicked: dialog.extendPassage()
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredWidth: 0.1
            }
            ActionButton {
                objectName: Names.names.closeMemoButton
                highlighted: false
                text: qsTr("Закрыть")
                icon.source: "../images/cancel.svg"
                onClicked: dialog.close()
            }
        }
    }

    Dialog {
        id: printDialog
        background: VaroPopupBackground {}
        objectName: Names.names.printDialog

        property bool isConstantCard: false
        property bool isBiometric: false

        anchors.centerIn: Overlay.overlay
        modal: true
        title: ""

        contentItem: ColumnLayout {
            spacing: 20
            VaroLabel {
                Layout.fillWidth: true
                font.pointSize: 18
                text: printDialog.isBiometric
                      ? qsTr("Необходимо распечатать и подписать согласие\n на обработку персональных и биометрических данных")
                      : qsTr("Необходимо распечатать и подписать согласие\n на обработку персональных данных")
            }
            VaroRoundButton {
                objectName: Names.names.printButton
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 280
                Layout.preferredHeight: 70
                radius: 20
                highlighted: true
                font.family: Style.fontFamilyNormal
                font.pointSize: 16
                text: qsTr("Распечатать")
                icon.source: "../images/print.svg"
                icon.color: "transparent"
                icon.width: 44
                icon.height: 44
                onClicked: dialog.printConsent()
            }
        }
    }

    WaitCardWindow {
        id: waitCardWindow
        objectName: Names.names.memoCardWindow
        waitText: guestMemoObject.waitText

        property bool isConstantCard: false

        onNewCardReaded: function (cardUuid) {
            if (!dialog.isLoaded)
                return
            app.updateSessionTime()
            if (isConstantCard)
                guestMemoObject.constantCardUid = cardUuid
            else
                guestMemoObject.temporaryCardUid = cardUuid
            dialog.saveMemo()
            titleText = isConstantCard ? qsTr("Проверка карты клиента") : qsTr("Проверка временного пропуска")
        }
    }

    RegistryTemplateWindow {
        id: registryTemplate
        objectName: Names.names.registryTemplate
        onNeedSave: dialog.saveMemo()
    }

    OpenCheckPointWindow {
        id: openCheckPointWindow
        objectName: Names.names.memoCheckPointWindow
    }

    VaroPhotoWindow {
        id: photoWindow
        objectName: Names.names.memoPhotoWindow
    }

    VaroPopupMessageDialog {
        id: errorMemoDialog
        objectName: Names.names.memoMessage
        title: qsTr("Ошибка")
        messageText: qsTr("Данные не найдены!!!")
    }

    WallClockTimer {
        id: closeTimer
        interval: 3000
        onTriggered: {
            photoWindow.close()
            waitCardWindow.close()
            dialog.close()
            registryTemplate.close()
        }
    }

    Connections {
        target: guestMemoObject
        // Both memo dialogs of the scene hear the one object; only the one on screen, or the one starting a
        // memo, answers.
        enabled: dialog.visible || dialog.isStartingMemo

        function onError(errText) {
            if (dialog.opened)
                dialog.showError(errText)
            else
                dialog.pendingError = errText
        }

        function onSaved(isOk, errText) {
            if (!isOk) {
                if (waitCardWindow.visible)
                    waitCardWindow.showFailure(errText)
                else if (registryTemplate.visible)
                    registryTemplate.setSaved(false)
                else
                    dialog.showError(errText)
                return
            }
            closeTimer.start()
            if (guestMemoObject.isNeedOnlySaveClient) {
                dialog.openClientCheckPoint()
            } else if (waitCardWindow.visible) {
                waitCardWindow.titleText = waitCardWindow.isConstantCard
                        ? qsTr("Регистрация карты прошла успешно\nОтдайте карту посетителю")
                        : qsTr("Верификация карты прошла успешно\nОтдайте карту посетителю\nНапоминаем что выход по карте возможен только через картоприемник!")
                waitCardWindow.isWaitCard = false
                waitCardWindow.cardUid = ""
            } else if (registryTemplate.visible) {
                registryTemplate.setSaved(true)
            } else if (guestMemoObject.isNeedOnlyExtend) {
                dialog.showMessage(qsTr("Действие существующиего пропуска продлено.\nКлиент может пройти в здание."),
                                   qsTr("Продлено"))
            }
        }
    }
}

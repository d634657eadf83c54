import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "../VaroCompanents"
import "../VaroCompanents/objectnames.js" as Names

// Opening a checkpoint by hand, inward or outward, for a visitor (clientId) or for nobody in particular.
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    readonly property string nullId: "{00000000-0000-0000-0000-000000000000}"
    property var clientId: nullId

    function clear() { clientId = nullId }
    function showError(errorString) { showMessage(errorString, qsTr("Ошибка")) }
    function showMessage(messageString, titleString) {
        messageDialog.title = titleString ? titleString : ""
        messageDialog.popup(messageString)
    }

    function selectDefaultCheckPoint() {
        var index = checkPointCombo.varoIndexOfValue(serviceSettings.defaultCheckPointId)
        checkPointCombo.currentIndex = index >= 0 ? index : 0
    }

    function openCheckPoint(direction) {
        app.updateSessionTime()
        checkPointOpenObject.clientId = dialog.clientId
        if (app.authType === VezudedeQmlApp.PinCodeAuth && !serviceSettings.canOpenCheckPointByPinCode) {
            showError(qsTr("Нельзя управлять проходными при авторизации по пин-коду"))
            return
        }
        var checkPointId = checkPointCombo.currentValue
        if (direction === "enter") {
            if (checkPointOpenObject.openEnterCheckPoint(checkPointId))
                showMessage(qsTr("Можно входить"), qsTr("Открыто"))
        } else if (checkPointOpenObject.openExitCheckPoint(checkPointId)) {
            showMessage(qsTr("Можно выходить"), qsTr("Открыто"))
        }
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(900, Overlay.overlay ? Overlay.overlay.width - 40 : 900)
    modal: true
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN

    Component.onCompleted: checkPointCombo.currentIndex = 0
    onAboutToShow: selectDefaultCheckPoint()

    contentItem: GridLayout {
        columns: 2
        columnSpacing: 20
        rowSpacing: 10

        VaroCaptionLabel {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: qsTr("Ручное открытие дверей и проходных")
            font.pointSize: Style.fontSizeXL
            maximumLineCount: 5
            wrapMode: Text.WordWrap
        }

        VaroLabel {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: qsTr("Выберите проходную для пропуска гостя")
        }

        VaroImageComboBox {
            id: checkPointCombo
            objectName: Names.names.checkPointCombo
            Layout.columnSpan: 2
            Layout.fillWidth: true
            maximumComboLength: 70
            model: checkPointOpenObject.checkPointModel()
            // The list arrives after the dialog exists; the default then becomes choosable.
            onCountChanged: {
                if (dialog.visible && currentIndex <= 0)
                    dialog.selectDefaultCheckPoint()
            }
        }

        // The opening is asked synchronously: the scene still draws while the server is awaited.
        VaroLabel {
            objectName: Names.names.checkPointWaitText
            Layout.columnSpan: 2
            Layout.fillWidth: true
            visible: checkPointOpenObject.busy
            text: qsTr("Ожидание ответа сервера приложений…")
        }

        VaroRoundButton {
            objectName: Names.names.openEnterButton
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            radius: 20
            font.family: Style.fontFamilyNormal
            font.pointSize: 16
            highlighted: true
            text: qsTr("Запустить гостя")
            icon.source: "../images/enter.png"
            icon.color: "transparent"
            icon.width: 48
            icon.height: 48
            onClicked: dialog.openCheckPoint("enter")
        }

        VaroRoundButton {
            objectName: Names.names.openExitButton
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            radius: 20
            font.family: Style.fontFamilyNormal
            font.pointSize: 16
            highlighted: true
            text: qsTr("Выпустить гостя")
            icon.source: "../images/logout.png"
            icon.color: "transparent"
            icon.width: 48
            icon.height: 48
            onClicked: dialog.openCheckPoint("exit")
        }
    }

    Connections {
        target: checkPointOpenObject
        function onCheckPointError(errText) {
            dialog.showError(errText)
        }
    }

    VaroPopupMessageDialog {
        id: messageDialog
        objectName: Names.names.checkPointMessage
        title: qsTr("Ошибка")
        messageText: qsTr("Непонятная ошибка")
    }
}

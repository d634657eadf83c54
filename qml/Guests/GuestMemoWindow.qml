import QtQuick
import QtQuick.Controls
import "../VaroCompanents"

// The guest memo dialog; its content comes with the guest memo dialogs.
Dialog {
    id: dialog

    function fillByLastDocument() {}
    function fillByMemoId(selectMemoId) {}
    function fillByQrCode(qrCode) {}
    function showError(errorString) { showMessage(errorString, qsTr("Ошибка")) }
    function showMessage(messageString, titleString) {
        errorMemoDialog.title = titleString
        errorMemoDialog.popup(messageString)
    }

    anchors.centerIn: Overlay.overlay
    modal: true
    title: qsTr("Заявка на пропуск")
    standardButtons: Dialog.Close

    VaroPopupMessageDialog {
        id: errorMemoDialog
        title: qsTr("Ошибка")
        messageText: qsTr("Данные не найдены!!!")
    }
}

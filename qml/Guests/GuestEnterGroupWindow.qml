import QtQuick
import QtQuick.Controls
import "../VaroCompanents"

// A guest group's entry and exit; the workflow comes with the guest group dialogs.
Dialog {
    property var groupId

    function loadData(id) { groupId = id }
    function clear() { groupId = undefined }
    function showError(errorString) { showMessage(errorString, qsTr("Ошибка")) }
    function showMessage(messageString, titleString) {
        messageDialog.title = titleString
        messageDialog.popup(messageString)
    }
    function checkData() { return true }

    anchors.centerIn: Overlay.overlay
    modal: true
    title: qsTr("Группа гостей")
    standardButtons: Dialog.Close

    VaroPopupMessageDialog {
        id: messageDialog
        title: qsTr("Ошибка")
        messageText: qsTr("Непонятная ошибка")
    }
}

import QtQuick
import QtQuick.Controls
import "../VaroCompanents"

// Opening a checkpoint by hand; the controls come with the checkpoint dialog.
Dialog {
    property var clientId: "{00000000-0000-0000-0000-000000000000}"

    function clear() { clientId = "{00000000-0000-0000-0000-000000000000}" }
    function showError(errorString) { showMessage(errorString, qsTr("Ошибка")) }
    function showMessage(messageString, titleString) {
        messageDialog.title = titleString
        messageDialog.popup(messageString)
    }

    anchors.centerIn: Overlay.overlay
    modal: true
    title: qsTr("Работа с проходными")
    standardButtons: Dialog.Close

    VaroPopupMessageDialog {
        id: messageDialog
        title: qsTr("Ошибка")
        messageText: qsTr("Непонятная ошибка")
    }
}

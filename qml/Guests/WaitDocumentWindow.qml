import QtQuick
import QtQuick.Controls
import "../VaroCompanents"

// Waits for a visitor's document or a memo QR code; the reading itself comes with the guest memo dialogs.
Dialog {
    property string qrcode

    signal newQrCodeReaded(string qrCode)

    anchors.centerIn: Overlay.overlay
    width: 600
    modal: true
    title: qsTr("Выдача пропуска")
    standardButtons: Dialog.Cancel

    contentItem: VaroLabel {
        text: qsTr("Приложите документ посетителя к сканеру")
    }
}

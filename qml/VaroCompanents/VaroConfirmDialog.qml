import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

Dialog {
    id: dialog
    background: VaroPopupBackground {}

    property alias messageText: messageLabel.text

    modal: true
    standardButtons: Dialog.NoButton
    anchors.centerIn: Overlay.overlay
    padding: 0

    contentItem: Page {
        implicitWidth: Math.max(400, messageLabel.implicitWidth + 40)
        header: Rectangle {
            implicitHeight: titleLabel.implicitHeight + 20
            color: Style.colorHeaderBackground
            VaroLabel {
                id: titleLabel
                anchors.fill: parent
                text: dialog.title
                font.bold: true
            }
        }
        VaroLabel {
            id: messageLabel
            anchors.fill: parent
            anchors.margins: 20
        }
        footer: DialogButtonBox {
            Button {
                id: acceptButton
                background: VaroButtonBackground { control: acceptButton }
                text: qsTr("Да")
                font.pointSize: Style.fontSizeXL
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                id: rejectButton
                background: VaroButtonBackground { control: rejectButton }
                text: qsTr("Отмена")
                font.pointSize: Style.fontSizeXL
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            onAccepted: dialog.accept()
            onRejected: dialog.reject()
        }
    }
}

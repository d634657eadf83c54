import QtQuick
import QtQuick.Controls
import Backend 1.0
import VaroStyle 1.0

// A message that goes away by itself: the guard at the door has no hand free to close it.
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    property alias messageText: messageLabel.text
    property int closeInterval: 3000

    // Shows a text for a full closeInterval, also when the dialog is already open with an older text.
    function popup(text) {
        messageText = text
        open()
        closeTimer.restart()
    }

    title: qsTr("Заголовок")
    anchors.centerIn: Overlay.overlay
    width: Math.min(Math.max(implicitWidth, 320), Overlay.overlay ? Overlay.overlay.width - 40 : 800)

    contentItem: VaroLabel {
        id: messageLabel
        text: qsTr("Текст сообщения")
    }

    onOpened: closeTimer.restart()
    onClosed: closeTimer.stop()

    WallClockTimer {
        id: closeTimer
        interval: dialog.closeInterval
        onTriggered: dialog.close()
    }
}

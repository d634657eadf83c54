import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names

// Confirms that the building has been emptied after an evacuation. The reset button has to be held for
// three seconds, so that a stray touch never clears the count of people inside.
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    readonly property int holdMs: 3000
    readonly property alias reasonIndex: reasonBox.currentIndex
    readonly property alias holdProgress: confirmButton.progress

    function refreshReasons() {
        reasons.refresh()
    }

    function openCleared() {
        reasonBox.currentIndex = 0
        open()
    }

    function confirm() {
        if (reasonBox.currentIndex <= 0) {
            reasonError.open()
            return
        }
        accept()
    }

    objectName: Names.names.evacuationDialog
    title: qsTr("Подтверждение эвакуации")
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Overlay.overlay ? Math.min(Overlay.overlay.width - 40, 760) : 760
    closePolicy: Popup.CloseOnEscape

    onAccepted: app.clearClientInBuilding(reasonBox.currentValue)

    CodifierApiModel {
        id: reasons
        entityName: "evacuation_type"
        isNeedAddFirstEmptyRow: true
        firstEmptyRowText: qsTr("Выберите причину эвакуации: ")
    }

    contentItem: ColumnLayout {
        spacing: 20

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            VaroLabel {
                Layout.fillWidth: true
                text: qsTr("Выберите причину эвакуации")
                horizontalAlignment: Text.AlignLeft
                color: Style.colorForeground
            }

            VaroComboBox {
                id: reasonBox
                objectName: Names.names.evacuationReason
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                model: reasons
                textRole: "codifierName"
                valueRole: "codifierId"
                onActivated: app.updateSessionTime()

                contentItem: Label {
                    leftPadding: 10
                    rightPadding: reasonBox.indicator ? reasonBox.indicator.width + reasonBox.spacing : 0
                    text: reasonBox.displayText
                    textFormat: Text.PlainText
                    font: reasonBox.font
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    color: reasonBox.pressed ? "#17a81a" : "#21be2b"
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 20

            Button {
                id: confirmButton
                background: VaroButtonBackground { control: confirmButton }
                objectName: Names.names.evacuationConfirm

                property real progress: 0

                Layout.fillWidth: true
                Layout.preferredHeight: 70
                text: qsTr("Сбросить")
                font.family: Style.fontFamilyNormal
                font.pointSize: Style.fontSizeXL
                font.capitalization: Font.MixedCase
                Material.background: Style.colorBackground

                property double pressedAt: 0

                function stopHolding() {
                    holdTicker.stop()
                    pressedAt = 0
                    progress = 0
                }

                // Fires once the button has been held for the whole time, whether the ticker or the release
                // notices it first.
                function checkHeld() {
                    if (pressedAt <= 0)
                        return
                    var held = Date.now() - pressedAt
                    progress = Math.min(1, held / dialog.holdMs)
                    if (held >= dialog.holdMs) {
                        stopHolding()
                        dialog.confirm()
                    }
                }

                onPressed: {
                    app.updateSessionTime()
                    pressedAt = Date.now()
                    progress = 0
                    holdTicker.start()
                }
                onReleased: {
                    checkHeld()
                    stopHolding()
                }
                onCanceled: stopHolding()

                // How far the hold has come, drawn along the bottom of the button.
                Rectangle {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 6
                    anchors.bottomMargin: 8
                    height: 6
                    radius: 3
                    width: (parent.width - 12) * confirmButton.progress
                    color: Style.colorItemBusyBackground
                    visible: confirmButton.progress > 0
                }

                // The hold is measured on the wall clock, the same clock as the press and the release: the
                // scene's timers follow the frames drawn, and a busy machine draws fewer of them, so a ticker
                // tick may come late; the release then decides.
                Timer {
                    id: holdTicker
                    interval: 50
                    repeat: true
                    onTriggered: confirmButton.checkHeld()
                }
            }

            Button {
                id: closeButton
                background: VaroButtonBackground { control: closeButton }
                objectName: Names.names.evacuationClose
                Layout.preferredWidth: 200
                Layout.preferredHeight: 70
                text: qsTr("Закрыть")
                font.family: Style.fontFamilyNormal
                font.pointSize: Style.fontSizeXL
                font.capitalization: Font.MixedCase
                onClicked: {
                    app.updateSessionTime()
                    dialog.reject()
                }
            }
        }

        VaroLabel {
            Layout.fillWidth: true
            text: qsTr("Удерживайте «Сбросить» три секунды")
            font.pointSize: Style.fontSizeXS
            color: Style.colorForeground
        }
    }

    VaroPopupMessageDialog {
        id: reasonError
        objectName: Names.names.evacuationError
        title: qsTr("Ошибка")
        messageText: qsTr("Не указана причина эвакуации!!!")
        closeInterval: 1000
        anchors.centerIn: Overlay.overlay
    }
}

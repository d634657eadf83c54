import QtQuick
import QtQuick.Controls
import VaroStyle 1.0
import "../VaroCompanents"
import "../VaroCompanents/dialoglogic.js" as DialogLogic
import "../VaroCompanents/objectnames.js" as Names

// Waits for the visitor's identity document on the scanner, or for a memo's QR code from a scanner that types
// like a keyboard (in whatever keyboard layout the workstation has; the memo object reads both).
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    property string qrcode: ""
    property string wedgeBuffer: ""

    signal newQrCodeReaded(string qrCode)

    modal: true
    anchors.centerIn: Overlay.overlay
    width: 640
    height: 400
    font.family: Style.fontFamilyCaption

    onAboutToShow: {
        qrcode = ""
        wedgeBuffer = ""
        caption.text = udlReader.currentUdlReader() >= 0
                ? qsTr("Расположите документ удостоверяющий личность на сканирующем устройстве или отсканируйте QR-код")
                : qsTr("Отсканируйте QR-код")
        if (udlReader.currentUdlReader() >= 0)
            udlReader.startListen()
    }
    onOpened: wedge.forceActiveFocus()
    onClosed: {
        if (udlReader.currentUdlReader() >= 0)
            udlReader.stopListen()
    }

    onQrcodeChanged: {
        if (DialogLogic.isQrCode(qrcode) && visible) {
            newQrCodeReaded(qrcode)
            close()
        }
    }

    Connections {
        target: udlReader
        function onUdlReaderError(errText) {
            dialog.close()
        }
        function onReaderDataChanged() {
            dialog.close()
        }
    }

    contentItem: Item {
        // The scanner's keystrokes; Return ends a code.
        Item {
            id: wedge
            objectName: Names.names.documentWedge
            focus: true
            Keys.onPressed: function (event) {
                if (!DialogLogic.isWedgeKey(event.key, event.text)) {
                    event.accepted = false
                    return
                }
                var step = DialogLogic.wedgeKey(dialog.wedgeBuffer, event.key, event.text)
                dialog.wedgeBuffer = step.buffer
                if (step.done && DialogLogic.isQrCode(step.entry))
                    dialog.qrcode = step.entry
                event.accepted = true
            }
        }

        VaroCaptionLabel {
            id: caption
            objectName: Names.names.documentCaption
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            font.pointSize: Style.fontSizeXL
            fontSizeMode: Text.Fit
            minimumPointSize: 10
            maximumLineCount: 5
            wrapMode: Text.WordWrap
        }

        BusyIndicator {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: caption.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 50
            running: dialog.visible
        }

        TapHandler {
            onTapped: wedge.forceActiveFocus()
        }
    }
}

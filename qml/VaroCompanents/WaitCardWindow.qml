import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VaroStyle 1.0
import "dialoglogic.js" as DialogLogic
import "objectnames.js" as Names

// Waits for a card: at the reader, from a reader or scanner that types like a keyboard, or typed by hand.
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    property alias titleText: caption.text
    property string cardUid: ""
    property string qrcode: ""
    property bool isWaitCard: true
    // While the card's request awaits the server: what it waits for, and for how long.
    property string waitText: ""
    // What a keyboard-wedge device has typed since its last Return.
    property string wedgeBuffer: ""

    signal newCardReaded(string cardUuid)
    signal newQrCodeReaded(string qrCode)

    // A card that was refused is forgotten, so that the same card held again is tried again; while its
    // answer is awaited it stays, so a card lying on the reader counts once.
    function showFailure(text) {
        titleText = text
        cardUid = ""
    }

    function takeWedgeEntry(entry) {
        // An empty Return (a stray key) would forget the card on show and let the same card count twice.
        if (entry === "")
            return
        var parsed = DialogLogic.cardDialogEntry(entry)
        if (parsed.qrcode !== "")
            qrcode = parsed.qrcode
        else
            cardUid = parsed.cardUid
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(640, Overlay.overlay ? Overlay.overlay.width - 40 : 640)
    modal: true
    font.family: Style.fontFamilyCaption
    font.pointSize: Style.fontSizeCaption

    onAboutToShow: {
        cardUid = ""
        qrcode = ""
        wedgeBuffer = ""
        numberField.text = ""
        numberField.focus = false
        isWaitCard = true
    }
    onOpened: wedge.forceActiveFocus()
    onClosed: isWaitCard = false

    onCardUidChanged: {
        numberField.text = cardUid
        if (cardUid.length > 1 && isWaitCard)
            newCardReaded(cardUid)
    }
    onQrcodeChanged: {
        if (qrcode.length > 1 && isWaitCard)
            newQrCodeReaded(qrcode)
    }

    Connections {
        target: app
        function onNewCardReaded(uid, cardType, cardName) {
            if (!dialog.visible || !dialog.isWaitCard) {
                console.log("card dialog: a card read while not waiting for one is ignored")
                return
            }
            if (DialogLogic.isSameCard(uid, dialog.cardUid))
                return
            dialog.cardUid = String(uid)
        }
    }

    contentItem: ColumnLayout {
        spacing: 10

        // Takes what a keyboard-wedge reader types; it holds the focus whenever the number field does not.
        Item {
            id: wedge
            objectName: Names.names.cardWedge
            Layout.preferredWidth: 0
            Layout.preferredHeight: 0
            focus: true
            Keys.onPressed: function (event) {
                if (!DialogLogic.isWedgeKey(event.key, event.text)) {
                    event.accepted = false
                    return
                }
                var step = DialogLogic.wedgeKey(dialog.wedgeBuffer, event.key, event.text)
                dialog.wedgeBuffer = step.buffer
                if (step.done)
                    dialog.takeWedgeEntry(step.entry)
                event.accepted = true
            }
        }

        TextField {
            id: numberField
            objectName: Names.names.cardNumberField
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: numberMetrics.width + leftPadding + rightPadding + 20
            visible: dialog.isWaitCard
            horizontalAlignment: Text.AlignHCenter
            font.family: Style.fontFamilyCaption
            font.pointSize: Style.fontSizeXL
            inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhPreferUppercase
            placeholderText: qsTr("uid карты")
            onEditingFinished: {
                if (text !== dialog.cardUid)
                    dialog.cardUid = text
            }

            TextMetrics {
                id: numberMetrics
                font: numberField.font
                text: "999999999999"
            }
        }

        Label {
            id: caption
            objectName: Names.names.cardCaption
            Layout.fillWidth: true
            text: qsTr("Приложите карту доступа к считывателю\nили введите uid карты вручную")
            // Also a server's refusal of the card.
            textFormat: Text.PlainText
            font.family: Style.fontFamilyCaption
            font.pointSize: Style.fontSizeXL
            color: Style.colorCaptionForeground
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 6
            elide: Text.ElideRight

            TapHandler {
                onTapped: wedge.forceActiveFocus()
            }
        }

        Label {
            objectName: Names.names.cardWaitText
            Layout.fillWidth: true
            visible: dialog.waitText !== ""
            text: dialog.waitText
            textFormat: Text.PlainText
            font.family: Style.fontFamilyCaption
            font.pointSize: Style.fontSizeN
            color: Style.colorCaptionForeground
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 250
            Layout.preferredWidth: 250
            sourceSize.height: 250
            fillMode: Image.PreserveAspectFit
            source: "../images/card_hand.svg"

            TapHandler {
                onTapped: wedge.forceActiveFocus()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VaroStyle 1.0
import "objectnames.js" as Names
import "varologic.js" as Logic

// Sign-in panel shown while nobody works at the post: a card, a finger or a four-digit PIN on the keypad.
Rectangle {
    id: panel

    // A whole PIN was typed; the field is already empty again.
    signal pinEntered(string pin)

    // Seconds until a PIN is taken again after refused ones (app.pinPauseSeconds); the keypad rests until then.
    property int pauseSeconds: 0

    function pressKey(key) {
        if (panel.pauseSeconds > 0)
            return
        var step = Logic.pinKeyPressed(pinField.text, key)
        pinField.text = step.text
        if (step.pin !== "")
            panel.pinEntered(step.pin)
    }

    color: "white"
    radius: 60

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 30
        anchors.bottomMargin: 30
        spacing: 10

        VaroLabel {
            Layout.fillWidth: true
            text: qsTr("Для продолжения работы авторизуйтесь")
            font.pointSize: Style.fontSizeXL
            color: Style.colorForeground
        }

        Image {
            Layout.fillWidth: true
            Layout.preferredHeight: panel.height / 3
            fillMode: Image.PreserveAspectFit
            source: "../images/card_in_hand.svg"
            sourceSize.height: 512
            smooth: true
        }

        TextField {
            id: pinField
            objectName: Names.names.pinField
            Layout.preferredWidth: 200
            Layout.alignment: Qt.AlignHCenter
            readOnly: true
            activeFocusOnPress: false
            activeFocusOnTab: false
            echoMode: TextInput.Password
            horizontalAlignment: TextInput.AlignHCenter
            font.family: Style.fontFamilyCaption
            font.pointSize: Style.fontSizeCaption
        }

        VaroLabel {
            objectName: Names.names.pinPauseText
            Layout.fillWidth: true
            visible: panel.pauseSeconds > 0
            text: qsTr("ПИН-код неверен несколько раз подряд. Следующий можно ввести через %1 с")
                  .arg(panel.pauseSeconds)
            wrapMode: Text.WordWrap
            color: Style.colorItemBusyBackground
        }

        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 60
            Layout.rightMargin: 60
            columns: 3
            rowSpacing: 6
            columnSpacing: 12

            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "<", "0"]
                delegate: Button {
                    id: key
                    background: VaroButtonBackground { control: key }
                    required property string modelData
                    objectName: Names.names.pinKeyPrefix + modelData
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.maximumHeight: 90
                    text: modelData
                    focusPolicy: Qt.NoFocus
                    enabled: panel.pauseSeconds === 0
                    font.family: Style.fontFamilyCaption
                    font.pointSize: Style.fontSizeCaption
                    onClicked: panel.pressKey(modelData)
                }
            }
        }
    }
}

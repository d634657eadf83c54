import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VaroStyle 1.0
import "../VaroCompanents"
import "../VaroCompanents/objectnames.js" as Names

// Issue of a key: the person found by surname or by the card at the desk's reader, then one of the keys of
// the rooms that person may take. The desk writes the issue as the signed-in guard's.
Popup {
    id: dialog

    property var desk: null
    property int textSize: Style.fontSizeN
    property string clientId: ""
    property string clientFio: ""

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    background: VaroPopupBackground {}

    onAboutToShow: {
        clientId = ""
        clientFio = ""
        surname.text = ""
    }

    function choose(person) {
        app.updateSessionTime()
        clientId = person.clientId
        clientFio = person.fio
        desk.choosePerson(person.clientId)
    }

    // A card at the reader while the dialog is open names the person.
    Connections {
        target: app
        enabled: dialog.opened
        function onNewCardReaded(uid, cardType, cardName) {
            dialog.clientId = ""
            dialog.clientFio = ""
            dialog.desk.findByCard(uid)
        }
    }

    Connections {
        target: dialog.desk
        function onPeopleChanged() {
            var found = dialog.desk.people
            if (found.length === 1 && dialog.clientId === "") {
                dialog.clientId = found[0].clientId
                dialog.clientFio = found[0].fio
            }
        }
        function onActionFinished(isOk, text) {
            if (isOk && dialog.opened)
                dialog.close()
        }
    }

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: qsTr("Выдача ключа: введите фамилию или приложите карту к считывателю")
            wrapMode: Text.WordWrap
            font.pointSize: dialog.textSize
            font.bold: true
        }

        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: surname
                objectName: Names.names.keyPersonField
                Layout.fillWidth: true
                placeholderText: qsTr("Фамилия")
                font.pointSize: dialog.textSize
                onAccepted: search.clicked()
            }
            VaroButton {
                id: search
                objectName: Names.names.keyPersonSearch
                implicitWidth: 140
                implicitHeight: 44
                text: qsTr("Найти")
                font.pointSize: dialog.textSize
                onClicked: {
                    app.updateSessionTime()
                    dialog.clientId = ""
                    dialog.clientFio = ""
                    dialog.desk.findPeople(surname.text + surname.preeditText)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8

            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                clip: true
                spacing: 2
                model: dialog.desk ? dialog.desk.people : []
                delegate: ItemDelegate {
                    required property int index
                    required property var modelData
                    objectName: Names.names.keyPersonPrefix + index
                    width: ListView.view.width
                    highlighted: modelData.clientId === dialog.clientId
                    contentItem: Label {
                        text: modelData.phone ? modelData.fio + "  " + modelData.phone : modelData.fio
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pointSize: dialog.textSize
                    }
                    onClicked: dialog.choose(modelData)
                }
            }

            ListView {
                id: keys
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                clip: true
                spacing: 2
                model: dialog.clientId !== "" && dialog.desk ? dialog.desk.keys : []
                delegate: Rectangle {
                    required property int index
                    required property var modelData
                    width: ListView.view.width
                    height: keyRow.implicitHeight + 8
                    color: index % 2 ? Style.colorItemEvenBackground : "white"
                    RowLayout {
                        id: keyRow
                        anchors.fill: parent
                        anchors.margins: 4
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: modelData.room + " — " + modelData.keyName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: dialog.textSize
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: modelData.message
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pointSize: dialog.textSize
                                color: Style.colorItemBusyBackground
                            }
                        }
                        VaroButton {
                            objectName: Names.names.keyIssuePrefix + index
                            implicitWidth: 110
                            implicitHeight: 40
                            text: qsTr("Выдать")
                            font.pointSize: dialog.textSize
                            enabled: !dialog.desk.busy
                            onClicked: {
                                app.updateSessionTime()
                                dialog.desk.issue(modelData.keyId, dialog.clientId, modelData.lastJournalId)
                            }
                        }
                    }
                }
                Label {
                    anchors.centerIn: parent
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    visible: keys.count === 0
                    text: dialog.clientId === "" ? qsTr("Выберите человека")
                                                 : qsTr("%1: свободных ключей от разрешённых помещений нет")
                                                       .arg(dialog.clientFio)
                    textFormat: Text.PlainText
                    font.pointSize: dialog.textSize
                }
            }
        }

        VaroButton {
            objectName: Names.names.keyIssueClose
            Layout.alignment: Qt.AlignRight
            implicitWidth: 160
            implicitHeight: 44
            text: qsTr("Закрыть")
            font.pointSize: dialog.textSize
            onClicked: {
                app.updateSessionTime()
                dialog.close()
            }
        }
    }
}

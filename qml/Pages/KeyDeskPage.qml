import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VaroStyle 1.0
import "../VaroCompanents"
import "../VaroCompanents/objectnames.js" as Names

// The key desk: keys in hand on the left, the claim queue and the exit monitor's announcements on the right,
// the issue of a key in a dialog. Names, rooms and messages come from the database and are shown as plain text.
Page {
    id: page

    readonly property var desk: keyDesk
    readonly property var journal: keyDesk ? keyDesk.journal : null
    readonly property bool isLarge: width > 1400
    readonly property real textSize: isLarge ? Style.fontSizeXL : Style.fontSizeN
    readonly property real rowTextSize: isLarge ? Style.fontSizeN + 2 : Style.fontSizeXS + 1
    readonly property int buttonHeight: isLarge ? 48 : 38

    function act() {
        app.updateSessionTime()
    }

    // "dd.mm.yyyy hh:mm:ss" as "dd.mm hh:mm".
    function shortTime(text) {
        return text.length >= 16 ? text.substring(0, 5) + " " + text.substring(11, 16) : text
    }

    objectName: Names.names.keyDeskPage
    padding: 6
    background: Rectangle { color: Style.colorBackground }

    Connections {
        target: page.desk
        function onActionFinished(isOk, text) {
            status.text = text
            status.isOk = isOk
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 6

        // Keys in hand.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 11
            color: Style.colorHeaderBackground
            radius: 6

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: qsTr("Ключи на руках")
                        font.family: Style.fontFamilyNormal
                        font.pointSize: Style.fontSizeXL
                        font.bold: true
                        color: Style.colorForeground
                    }
                    Item { Layout.fillWidth: true }
                    Switch {
                        objectName: Names.names.keyOutdoorSwitch
                        text: qsTr("Вынесенные из здания")
                        font.pointSize: page.rowTextSize
                        checked: page.journal ? page.journal.isOnlyOutdoor : false
                        onToggled: {
                            page.act()
                            page.journal.isOnlyOutdoor = checked
                            page.journal.refreshData()
                        }
                    }
                }

                Label {
                    objectName: Names.names.keyCounters
                    Layout.fillWidth: true
                    text: page.journal
                          ? qsTr("Всего ключей: %1   На руках: %2   Передано: %3   Заявок: %4")
                                .arg(page.journal.cntAll).arg(page.journal.cntHand)
                                .arg(page.journal.cntMoved).arg(page.journal.cntZayav)
                          : ""
                    font.pointSize: page.rowTextSize
                    wrapMode: Text.WordWrap
                    color: Style.colorForeground
                }

                ListView {
                    id: inHand
                    objectName: Names.names.keysInHandList
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 2
                    model: page.journal
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Rectangle {
                        id: row

                        required property int index
                        required property int colorType
                        // A row being dropped in a reset may ask after its rows are gone.
                        readonly property string holder: page.journal.value(index, "fio") || ""
                        readonly property string room: page.journal.value(index, "name") || ""
                        readonly property string since: page.shortTime(page.journal.value(index, "time") || "")
                        readonly property string phone: page.journal.value(index, "phone") || ""

                        objectName: Names.names.keyInHandPrefix + index
                        width: ListView.view.width
                        height: rowLayout.implicitHeight + 8
                        radius: 4
                        // Out of the building: attention; in hand: the usual row colours.
                        color: colorType === 2 ? Style.colorItemBusyBackground
                                               : (index % 2 ? Style.colorItemEvenBackground : "white")

                        RowLayout {
                            id: rowLayout
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 6
                            spacing: 6
                            Label {
                                text: row.since
                                textFormat: Text.PlainText
                                font.pointSize: page.rowTextSize
                            }
                            Label {
                                Layout.preferredWidth: Math.min(implicitWidth, rowLayout.width * 0.2)
                                Layout.minimumWidth: page.isLarge ? 90 : 40
                                text: row.room
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: page.rowTextSize
                            }
                            Label {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 60
                                text: row.holder
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: page.rowTextSize
                                font.bold: true
                            }
                            Label {
                                Layout.maximumWidth: rowLayout.width * (page.isLarge ? 0.3 : 0.24)
                                text: row.phone
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pointSize: page.rowTextSize
                            }
                            VaroButton {
                                objectName: Names.names.keyTakeBackPrefix + row.index
                                implicitWidth: page.isLarge ? 130 : 104
                                implicitHeight: page.buttonHeight
                                text: qsTr("Принять")
                                font.pointSize: page.rowTextSize
                                enabled: !page.desk.busy
                                onClicked: {
                                    page.act()
                                    page.desk.takeBack(page.journal.value(row.index, "id"))
                                }
                            }
                        }
                    }

                    Label {
                        anchors.centerIn: parent
                        visible: inHand.count === 0
                        text: qsTr("Ключей на руках нет")
                        font.pointSize: page.textSize
                        color: Style.colorForeground
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        id: status
                        property bool isOk: true
                        objectName: Names.names.keyDeskStatus
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pointSize: page.textSize
                        color: isOk ? Style.colorAttention : Style.colorItemBusyBackground
                    }
                    VaroButton {
                        objectName: Names.names.keyIssueButton
                        implicitWidth: page.isLarge ? 260 : 200
                        implicitHeight: page.buttonHeight + 8
                        font.pointSize: page.textSize
                        text: qsTr("Выдать ключ")
                        onClicked: {
                            page.act()
                            page.desk.clearPeople()
                            issueDialog.open()
                        }
                    }
                }
            }
        }

        // Claims and announcements.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 9
            color: Style.colorHeaderBackground
            radius: 6

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6

                Repeater {
                    model: page.desk ? page.desk.announcements : []
                    delegate: Rectangle {
                        required property int index
                        required property string modelData
                        objectName: Names.names.keyAnnouncementPrefix + index
                        Layout.fillWidth: true
                        implicitHeight: announcementColumn.implicitHeight + 16
                        color: "#fbe3c8"
                        border.color: Style.colorItemBusyBackground
                        radius: 4
                        ColumnLayout {
                            id: announcementColumn
                            anchors.fill: parent
                            anchors.margins: 8
                            Label {
                                Layout.fillWidth: true
                                text: modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pointSize: page.rowTextSize
                            }
                            VaroButton {
                                objectName: Names.names.keyAcknowledgePrefix + index
                                Layout.alignment: Qt.AlignRight
                                implicitWidth: 140
                                implicitHeight: page.buttonHeight
                                text: qsTr("Принято")
                                font.pointSize: page.rowTextSize
                                onClicked: {
                                    page.act()
                                    page.desk.acknowledge(index)
                                }
                            }
                        }
                    }
                }

                Label {
                    text: qsTr("Заявки на ключи")
                    font.family: Style.fontFamilyNormal
                    font.pointSize: Style.fontSizeXL
                    font.bold: true
                    color: Style.colorForeground
                }

                ListView {
                    id: claims
                    objectName: Names.names.keyClaimsList
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 6
                    model: page.desk ? page.desk.claims : []
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Rectangle {
                        id: claim

                        required property int index
                        required property var modelData
                        readonly property string claimant: modelData.fio
                        readonly property string room: modelData.room

                        objectName: Names.names.keyClaimPrefix + index
                        width: ListView.view.width
                        height: claimLayout.implicitHeight + 16
                        radius: 4
                        color: "white"

                        RowLayout {
                            id: claimLayout
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 8

                            Image {
                                Layout.preferredWidth: page.isLarge ? 90 : 64
                                Layout.preferredHeight: page.isLarge ? 110 : 78
                                Layout.alignment: Qt.AlignTop
                                fillMode: Image.PreserveAspectFit
                                source: claim.modelData.photoId ? "image://keyphoto/" + claim.modelData.photoId
                                                                : "../images/unknow.svg"
                                sourceSize.width: 180
                                sourceSize.height: 220
                            }

                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                Label {
                                    Layout.fillWidth: true
                                    text: claim.claimant
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font.pointSize: page.rowTextSize + 1
                                    font.bold: true
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: qsTr("Помещение: %1, заявка в %2").arg(claim.room)
                                                                          .arg(claim.modelData.time)
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font.pointSize: page.rowTextSize
                                }
                                Repeater {
                                    model: claim.modelData.keys
                                    delegate: RowLayout {
                                        required property int index
                                        required property var modelData
                                        Layout.fillWidth: true
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 0
                                            Label {
                                                Layout.fillWidth: true
                                                text: modelData.holder
                                                      ? qsTr("%1 (на руках: %2)").arg(modelData.name)
                                                                                .arg(modelData.holder)
                                                      : modelData.name
                                                textFormat: Text.PlainText
                                                wrapMode: Text.WordWrap
                                                font.pointSize: page.rowTextSize
                                            }
                                            Label {
                                                Layout.fillWidth: true
                                                visible: text !== ""
                                                text: modelData.message
                                                textFormat: Text.PlainText
                                                wrapMode: Text.WordWrap
                                                font.pointSize: page.rowTextSize
                                                font.bold: true
                                                color: Style.colorItemBusyBackground
                                            }
                                        }
                                        VaroButton {
                                            objectName: Names.names.keyGrantPrefix + claim.index + "_" + index
                                            implicitWidth: page.isLarge ? 120 : 90
                                            implicitHeight: page.buttonHeight
                                            text: qsTr("Выдать")
                                            font.pointSize: page.rowTextSize
                                            enabled: !page.desk.busy
                                            onClicked: {
                                                page.act()
                                                page.desk.grant(claim.modelData.journalId, modelData.keyId)
                                            }
                                        }
                                    }
                                }
                                VaroButton {
                                    objectName: Names.names.keyCancelPrefix + claim.index
                                    Layout.alignment: Qt.AlignRight
                                    implicitWidth: page.isLarge ? 240 : 180
                                    implicitHeight: page.buttonHeight
                                    text: qsTr("Отменить заявку")
                                    font.pointSize: page.rowTextSize
                                    enabled: !page.desk.busy && claim.modelData.keys.length > 0
                                    onClicked: {
                                        page.act()
                                        page.desk.cancel(claim.modelData.journalId,
                                                         claim.modelData.keys[0].keyId)
                                    }
                                }
                            }
                        }
                    }

                    Label {
                        anchors.centerIn: parent
                        visible: claims.count === 0
                        text: qsTr("Заявок нет")
                        font.pointSize: page.textSize
                        color: Style.colorForeground
                    }
                }
            }
        }
    }

    KeyIssueDialog {
        id: issueDialog
        objectName: Names.names.keyIssueDialog
        desk: page.desk
        textSize: page.textSize
        anchors.centerIn: Overlay.overlay
        width: Math.min(900, page.width - 40)
        height: Math.min(700, page.height - 20)
    }
}

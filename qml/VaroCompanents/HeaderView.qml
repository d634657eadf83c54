import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names
import "varologic.js" as Logic

Rectangle {
    id: header

    property alias title: titleLabel.text
    readonly property int buttonWidth: Logic.headerButtonWidth(width)
    readonly property int buttonMargin: Logic.headerButtonMargin(width)
    // Narrow buttons keep room for two lines of text beside the picture.
    readonly property int iconSize: header.height * (buttonWidth >= 240 ? 0.55 : 0.4)

    function showEasterEgg(newText) {
        banner.text = newText
        banner.visible = true
        bannerTimer.restart()
    }

    color: Style.colorHeaderBackground

    Component.onCompleted: {
        if (app.isAuthorized)
            showEasterEgg(app.makeEasterEggText())
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        VaroHeaderButton {
            id: issuePassButton
            objectName: Names.names.issuePassButton
            Layout.leftMargin: header.buttonMargin
            Layout.preferredWidth: header.buttonWidth
            Layout.preferredHeight: header.height * 0.9
            text: qsTr("Выдать\nпропуск")
            enabled: !serviceSettings.button3Disabled
            icon.source: "../images/pass.svg"
            icon.height: header.iconSize
            icon.width: header.iconSize
            icon.color: enabled ? "transparent" : "#9a9a9a"
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            spacing: 6
            font.pointSize: Logic.headerButtonFontSize(width, height)
            onClicked: {
                app.updateSessionTime()
                waitDocumentWindow.take().open()
            }
        }

        VaroHeaderButton {
            objectName: Names.names.startGroupButton
            Layout.leftMargin: header.buttonMargin
            Layout.preferredWidth: header.buttonWidth
            Layout.preferredHeight: header.height * 0.9
            text: qsTr("Запустить\nгруппу")
            enabled: !serviceSettings.button3Disabled
            icon.source: "../images/group.svg"
            icon.height: header.iconSize
            icon.width: header.iconSize
            icon.color: enabled ? "transparent" : "#9a9a9a"
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            spacing: 6
            font.pointSize: Logic.headerButtonFontSize(width, height)
            onClicked: {
                app.updateSessionTime()
                var groupDialog = groupWindow.take()
                groupDialog.clear()
                groupDialog.open()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            spacing: 0

            Label {
                id: titleLabel
                objectName: Names.names.headerTitle
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 1
                text: serviceSettings.title
                textFormat: Text.PlainText
                font.family: Style.fontFamilyCaption
                font.pointSize: 28
                fontSizeMode: Text.Fit
                minimumPointSize: 10
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Style.colorCaptionForeground
            }
            Label {
                objectName: Names.names.headerInside
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 1
                textFormat: Text.StyledText
                text: Logic.insideText(clientStatistic.allClient)
                font.family: Style.fontFamilyCaption
                font.pointSize: 28
                fontSizeMode: Text.Fit
                minimumPointSize: 10
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Style.colorCaptionForeground
            }
        }

        VaroHeaderButton {
            objectName: Names.names.checkPointsButton
            Layout.preferredWidth: header.buttonWidth
            Layout.preferredHeight: header.height - 10
            Layout.rightMargin: 10
            visible: checkPointOpenObject.hasCheckPointToOpen
            enabled: app.isAuthorized
            text: qsTr("Работа с\nпроходными")
            icon.source: "../images/turnstile.svg"
            icon.height: header.iconSize
            icon.width: header.iconSize
            icon.color: enabled ? "transparent" : "#9a9a9a"
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            spacing: 6
            font.pointSize: Logic.headerButtonFontSize(width, height)
            onClicked: {
                app.updateSessionTime()
                var checkPointDialog = checkPointWindow.take()
                checkPointDialog.clear()
                checkPointDialog.open()
            }
        }

        ColumnLayout {
            Layout.fillHeight: true
            Layout.preferredWidth: Math.max(200, header.width * 0.2)
            Layout.rightMargin: 10
            spacing: 0

            Label {
                objectName: Names.names.headerOperator
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 1
                visible: app.isAuthorized
                text: qsTr("Вход выполнен: ") + app.fio
                textFormat: Text.PlainText
                font.family: Style.fontFamilyNormal
                font.pointSize: 15
                fontSizeMode: Text.Fit
                minimumPointSize: 10
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                color: Style.colorForeground
            }
            Label {
                objectName: Names.names.signOutLink
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 1
                visible: app.isAuthorized
                textFormat: Text.RichText
                text: "<a href=\"signout\" style=\"color:" + Style.hiberLinkColor + "\">" + qsTr("Выход") + "</a>"
                font.family: Style.fontFamilyNormal
                font.pointSize: 15
                fontSizeMode: Text.Fit
                minimumPointSize: 10
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                onLinkActivated: app.closeSession()

                HoverHandler {
                    cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }
    }

    Label {
        id: banner
        objectName: Names.names.banner
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 2
        visible: false
        textFormat: Text.PlainText
        opacity: 0.6
        font.pointSize: 10
        color: Style.colorForeground
    }

    WallClockTimer {
        id: bannerTimer
        interval: 5000
        onTriggered: banner.visible = false
    }

    // The dialogs are made the first time they open: few shifts open all of them, and a start-up that built
    // them all would keep the guard waiting for the window. Given by their files, they are not even compiled
    // before then.
    OnDemandLoader {
        id: waitDocumentWindow
        source: Qt.resolvedUrl("../Guests/WaitDocumentWindow.qml")
        initialProperties: ({ objectName: Names.names.headerWaitDocument })
    }

    Connections {
        target: waitDocumentWindow.item
        function onNewQrCodeReaded(qrCode) {
            waitDocumentWindow.item.close()
            var memoDialog = guestMemoWindow.take()
            memoDialog.fillByQrCode(qrCode)
            memoDialog.open()
        }
    }

    OnDemandLoader {
        id: guestMemoWindow
        source: Qt.resolvedUrl("../Guests/GuestMemoWindow.qml")
        initialProperties: ({ objectName: Names.names.headerMemoWindow })
    }

    OnDemandLoader {
        id: groupWindow
        source: Qt.resolvedUrl("../Guests/GuestEnterGroupWindow.qml")
        initialProperties: ({ objectName: Names.names.headerGroupWindow })
    }

    OnDemandLoader {
        id: checkPointWindow
        source: Qt.resolvedUrl("../CheckPoint/OpenCheckPointWindow.qml")
        initialProperties: ({ objectName: Names.names.headerCheckPointWindow })
    }

    Connections {
        target: udlReader
        // A document on the scanner opens a pass only for a signed-in guard; nobody else may issue one.
        function onReaderDataChanged() {
            if (!app.isAuthorized)
                return
            if (waitDocumentWindow.item)
                waitDocumentWindow.item.close()
            var memoDialog = guestMemoWindow.take()
            memoDialog.fillByLastDocument()
            memoDialog.open()
        }
    }
}

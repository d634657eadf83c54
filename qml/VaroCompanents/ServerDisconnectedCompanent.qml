import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VaroStyle 1.0
import "objectnames.js" as Names

// Covers the pages while the application server cannot be reached; nothing the guard could do would work.
Rectangle {
    id: panel

    property string errorText

    color: "pink"
    radius: 60

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 30
        spacing: 10

        VaroLabel {
            Layout.fillWidth: true
            text: qsTr("Потеряно соединение с сервером")
            font.pointSize: Style.fontSizeXL
            color: Style.colorForeground
        }

        Label {
            objectName: Names.names.disconnectedError
            Layout.fillWidth: true
            visible: panel.errorText !== ""
            text: panel.errorText
            textFormat: Text.PlainText
            font.family: Style.fontFamilyNormal
            font.pointSize: Style.fontSizeXL
            fontSizeMode: Text.HorizontalFit
            minimumPointSize: 5
            horizontalAlignment: Text.AlignHCenter
            color: Style.colorForeground
        }

        Image {
            Layout.fillWidth: true
            Layout.fillHeight: true
            fillMode: Image.PreserveAspectFit
            source: "../images/signal_lost.svg"
            sourceSize.height: 250
            smooth: true
        }
    }
}

import QtQuick
import QtQuick.Controls
import VaroStyle 1.0
import "objectnames.js" as Names

// One journal event. The current row is tall and tells who passed and where; the others give one short line.
RoundButton {
    id: row

    property bool isActive: false
    property alias photoImageUrl: photo.source
    property alias photoImageHeight: photo.height
    property string photoDetailText
    property string footerDetailText
    property string fullShortText
    property color rowColor: "white"

    signal photoClicked()

    radius: 20
    padding: 0
    focusPolicy: Qt.NoFocus
    hoverEnabled: false

    background: Rectangle {
        radius: row.radius
        color: row.rowColor
        border.width: row.isActive ? 2 : 0
        border.color: Style.colorItemHighlightBackground
    }

    contentItem: Item {
        VaroPhotoShadow {
            picture: photo
        }

        Image {
            id: photo
            objectName: Names.names.journalRowPhoto
            x: 10
            y: 10
            height: row.photoDetailText === "" ? 0 : (row.isActive ? row.height * 3 / 5 : row.height - 20)
            // Until the picture is there it takes a portrait's share, so the texts do not jump.
            // Never more than half the row, so the texts beside it keep their room in narrow columns.
            width: height === 0 || String(source) === "" ? 0
                 : Math.min(row.width * 0.45,
                            implicitHeight > 0 ? height * implicitWidth / implicitHeight : height * 0.75)
            visible: width > 0
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            // Decoded off the GUI thread once, at the largest size a row shows it (the current row's).
            sourceSize.height: 216

            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (row.isActive)
                        row.photoClicked()
                    else
                        row.clicked()
                }
            }
        }

        Label {
            id: detail
            visible: row.isActive
            anchors.left: photo.right
            anchors.leftMargin: photo.visible ? 20 : 0
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.top: parent.top
            anchors.topMargin: 10
            height: row.photoDetailText === "" ? 0 : row.height * 3 / 5
            // Laid out only while shown.
            text: row.isActive ? row.photoDetailText : ""
            textFormat: Text.PlainText
            maximumLineCount: 5
            wrapMode: Text.WordWrap
            font.family: Style.fontFamilyNormal
            font.pixelSize: 60
            fontSizeMode: Text.Fit
            minimumPixelSize: 10
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Style.colorForeground
        }

        Label {
            id: footer
            visible: row.isActive
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.top: detail.bottom
            anchors.topMargin: 10
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            text: row.isActive ? row.footerDetailText : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.family: Style.fontFamilyNormal
            font.pixelSize: 40
            fontSizeMode: Text.Fit
            minimumPixelSize: 10
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Style.colorForeground
        }

        Label {
            visible: !row.isActive
            anchors.left: photo.visible ? photo.right : parent.left
            anchors.leftMargin: photo.visible ? 20 : 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.margins: 10
            text: row.isActive ? "" : row.fullShortText
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.family: Style.fontFamilyNormal
            font.pixelSize: 30
            fontSizeMode: Text.Fit
            minimumPixelSize: 10
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Style.colorForeground
        }
    }
}

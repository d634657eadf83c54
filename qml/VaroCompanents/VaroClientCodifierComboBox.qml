import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Backend 1.0
import VaroStyle 1.0
import "varologic.js" as Logic

// A choice of people with the photo of the chosen one beside the text.
ComboBox {
    id: box
    background: VaroButtonBackground {
        control: box
        color: box.Material.dialogColor
        implicitWidth: 120
    }
    popup.background: VaroPopupBackground {}

    property int maximumComboLength: 500
    property int imageHeight: 80
    property url defaultImageUrl: "../images/unknow.svg"
    property url firstEmptyRowImageUrl: "../images/unknow.svg"
    property string iconRole: "clientPhotoUrl"
    property alias clientEntityName: clientModel.entityName
    property alias onlyInBuilding: clientModel.onlyInBuilding
    property alias currentClientBuildingId: clientModel.currentBuildingId
    property alias firstEmptyRowText: clientModel.firstEmptyRowText
    property alias additionFilterField: clientModel.additionFilterField
    property alias additionFilterValue: clientModel.additionFilterValue
    property alias imageSource: contentImage.source

    signal photoClicked()

    function refreshData() {
        clientModel.refresh()
        updateContentImage()
    }

    function varoIndexOfValue(value) {
        return Logic.varoIndexOf(function (v) { return box.indexOfValue(v) }, value)
    }

    function updateContentImage() {
        if (currentIndex <= 0) {
            contentImage.source = firstEmptyRowImageUrl
            return
        }
        var photo = clientModel.data(clientModel.index(currentIndex, 0), ClientCodifiersModel.ClientPhotoUrlRole)
        contentImage.source = photo !== undefined && photo !== null && String(photo) !== "" ? photo : defaultImageUrl
    }

    textRole: "clientInfo"
    valueRole: "clientId"
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN

    model: ClientCodifiersModel {
        id: clientModel
        currentBuildingId: app.currentZoneId
        filterField: "building_id"
        filterValue: app.currentZoneId
        isNeedAddFirstEmptyRow: true
        firstEmptyRowText: qsTr("Выбирайте")
        entityName: "client_with_admin"
        onlyInBuilding: false
        onCurrentBuildingIdChanged: {
            filterField = "building_id"
            filterValue = currentBuildingId
        }
    }

    onCurrentIndexChanged: updateContentImage()
    onCurrentTextChanged: updateContentImage()
    onOnlyInBuildingChanged: updateContentImage()

    TextMetrics {
        id: nineMetrics
        font: box.font
        text: "9".repeat(box.maximumComboLength)
    }

    TextMetrics {
        id: displayMetrics
        font: box.font
        text: box.displayText
    }

    implicitWidth: Math.min(displayMetrics.width, nineMetrics.width) + leftPadding + rightPadding + spacing
                   + imageHeight + (indicator ? indicator.width : 0)
    implicitHeight: Math.max(imageHeight, displayMetrics.height) + 10

    contentItem: Item {
        VaroPhotoShadow {
            picture: contentImage
        }

        Image {
            id: contentImage
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.margins: 10
            width: box.imageHeight
            fillMode: Image.PreserveAspectFit
            source: box.firstEmptyRowImageUrl
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (box.currentIndex > 0)
                        box.photoClicked()
                }
            }
        }
        Label {
            anchors.left: contentImage.right
            anchors.leftMargin: box.spacing + 10
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            text: Logic.cutText(box.displayText, box.maximumComboLength)
            textFormat: Text.PlainText
            font: box.font
            maximumLineCount: 5
            wrapMode: Text.WordWrap
            elide: Text.ElideMiddle
            verticalAlignment: Text.AlignVCenter
            color: box.currentIndex === 0 ? Style.colorAccent : box.Material.foreground
        }
    }

    delegate: ItemDelegate {
        id: entry
        required property var model
        required property int index
        width: box.width
        highlighted: box.highlightedIndex === index
        contentItem: Item {
            implicitHeight: box.imageHeight
            VaroPhotoShadow {
                picture: entryImage
            }

            Image {
                id: entryImage
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: box.imageHeight
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: entry.model.clientPhotoUrl ? entry.model.clientPhotoUrl : box.defaultImageUrl
            }
            VaroLabel {
                anchors.left: entryImage.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignLeft
                text: entry.model.clientInfo !== undefined ? entry.model.clientInfo : ""
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names

// The people table of the people page: a surname filter, a caption saying what is listed, and the people
// with where they are. The rows follow the passages only while the page is shown.
Item {
    id: view

    property alias clientInBuildingTitle: caption.text
    property real editFontPointSize: Style.fontSizeN
    property real captionFontPointSize: Style.fontSizeXL
    property bool isWide: false
    readonly property alias peopleModel: people
    readonly property alias filterText: filterField.text

    signal surnameFilterEdited()

    function refreshByFirstLetter(firstLetter) {
        filterField.text = ""
        table.contentY = table.originY
        app.updateSessionTime()
        people.surnameFilter = firstLetter
        people.refresh()
    }

    function refreshByClientType(clientTypeArray, isInBuilding) {
        filterField.text = ""
        table.contentY = table.originY
        app.updateSessionTime()
        people.clientTypeId = clientTypeArray
        people.isLoadOnlyInBuilding = isInBuilding
        people.surnameFilter = ""
        people.refresh()
    }

    function showPhoto(photoUrl) {
        app.updateSessionTime()
        photoWindow.imageSource = photoUrl
        photoWindow.open()
    }

    objectName: Names.names.peopleView

    onVisibleChanged: {
        if (visible) {
            people.isAutoUpdate = true
            people.surnameFilter = filterField.text
            people.refresh()
        } else {
            filterField.focus = false
            filterField.text = ""
            people.isAutoUpdate = false
        }
    }

    ClientInZonesApiModel {
        id: people
        statisticZoneIdList: serviceSettings.statisticZoneIdList
        isAutoUpdate: false
        // The rows change in place, so the table would keep its place in the list; a new list starts at its top.
        onRefreshed: table.contentY = table.originY
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4

        // Placed by anchors, not by a layout: the font follows the page's height, which changes while the page
        // is being laid out, and a layout would keep the field's old width until the next resize.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.preferredHeight: 56

            TextField {
                id: filterField
                objectName: Names.names.peopleFilter
                // Wide enough for its hint at either font; the caption beside it gives way, not the hint.
                width: Math.max(view.isWide ? 380 : 320, hintMetrics.width + leftPadding + rightPadding + 10)
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: qsTr("Введите текст для фильтра")
                font.family: Style.fontFamilyCaption
                font.pointSize: view.editFontPointSize
                inputMethodHints: Qt.ImhNoPredictiveText
                background: Rectangle {
                    radius: 4
                    color: "white"
                    border.width: filterField.activeFocus ? 2 : 1
                    border.color: filterField.activeFocus ? Style.colorItemHighlightBackground : Style.colorBackground
                }
                leftPadding: 10
                onTextEdited: {
                    people.surnameFilter = text
                    people.refresh()
                    view.surnameFilterEdited()
                    app.updateSessionTime()
                }
                onAccepted: focus = false

                TextMetrics {
                    id: hintMetrics
                    font: filterField.font
                    text: filterField.placeholderText
                }
            }

            VaroCaptionLabel {
                id: caption
                objectName: Names.names.peopleCaption
                // Takes what the field leaves and shrinks its font to it.
                anchors.left: filterField.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                text: qsTr("Сотрудники в здании")
                font.pointSize: view.captionFontPointSize
                fontSizeMode: Text.Fit
                minimumPointSize: 10
                maximumLineCount: 1
            }
        }

        HorizontalHeaderView {
            id: columnTitles
            Layout.fillWidth: true
            syncView: table
            clip: true
            delegate: Rectangle {
                required property string display
                implicitHeight: 32
                color: Style.colorHeaderBackground
                Label {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    text: parent.display
                    textFormat: Text.PlainText
                    font.family: Style.fontFamilyNormal
                    font.pointSize: Style.fontSizeXS
                    font.bold: true
                    // Narrow screens shrink a long title rather than cut it.
                    fontSizeMode: Text.Fit
                    minimumPointSize: 7
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Style.colorForeground
                }
            }
        }

        TableView {
            id: table

            // Counts the model's changes of rows. A cell reads its row again at each: the table can hand a
            // cell back for the same place without telling it that another person now stands there, and the
            // cell would go on showing the former person's name, state and photo.
            property int rowsRevision: 0

            objectName: Names.names.peopleTable
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: people
            columnSpacing: 1
            rowSpacing: 1
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            columnWidthProvider: function (column) {
                var shares = [1, 1, 2, 1]
                return Math.max(1, (table.width - 3 * table.columnSpacing) * shares[column] / 5)
            }
            onWidthChanged: forceLayout()
            // The table asks for the next page as the guard scrolls near its end.
            onContentYChanged: {
                if (contentHeight - contentY - height < 500 && people.canFetchMore(people.index(-1, -1)))
                    people.fetchMore(people.index(-1, -1))
            }

            Connections {
                target: people
                function onRowsInserted() { ++table.rowsRevision }
                function onRowsRemoved() { ++table.rowsRevision }
                function onRowsMoved() { ++table.rowsRevision }
                function onModelReset() { ++table.rowsRevision }
                function onLayoutChanged() { ++table.rowsRevision }
                function onDataChanged() { ++table.rowsRevision }
            }

            delegate: Rectangle {
                id: cell
                required property int row
                required property int column
                required property var model
                readonly property int clientState: {
                    table.rowsRevision
                    return model.clientStateType !== undefined ? model.clientStateType : 0
                }
                readonly property string photo: {
                    table.rowsRevision
                    return model.photoUrl !== undefined && model.photoUrl !== null ? String(model.photoUrl) : ""
                }
                readonly property string name: {
                    table.rowsRevision
                    return model.name !== undefined ? model.name : ""
                }
                readonly property int shade: row % 2 === 0 ? Material.Shade100 : Material.Shade200

                implicitHeight: 50
                color: clientState === ClientInZonesApiModel.ClientInBuilding ? Material.color(Material.LightGreen, shade)
                     : clientState === ClientInZonesApiModel.ClientExitRecently ? Material.color(Material.LightBlue, shade)
                     : clientState === ClientInZonesApiModel.ClientInAnotherBuilding ? Material.color(Material.Grey, shade)
                     : (row % 2 === 0 ? "#d6d7d7" : "#cbcccc")

                Image {
                    id: camera
                    objectName: Names.names.peopleCameraPrefix + cell.row
                    visible: cell.column === 0 && cell.photo !== ""
                    x: 5
                    anchors.verticalCenter: parent.verticalCenter
                    width: visible ? 40 : 0
                    height: 40
                    source: visible ? "../images/photo_camera.svg" : ""
                    sourceSize: Qt.size(40, 40)
                }

                Label {
                    anchors.left: camera.visible ? camera.right : parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    text: cell.name
                    textFormat: Text.PlainText
                    font.family: Style.fontFamilyNormal
                    font.pixelSize: 30
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 10
                    // Shrinks rather than cuts: every word of a name or a place stays readable.
                    wrapMode: Text.WordWrap
                    horizontalAlignment: cell.column === 0 ? Text.AlignLeft : Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: Style.colorForeground
                }

                TapHandler {
                    enabled: cell.column === 0 && cell.photo !== ""
                    onTapped: view.showPhoto(cell.photo)
                }
            }
        }
    }

    // A click anywhere outside the filter field takes the focus from it, and still reaches what was clicked.
    MouseArea {
        anchors.fill: parent
        z: 10
        visible: filterField.activeFocus
        onPressed: function (mouse) {
            var inField = filterField.contains(mapToItem(filterField, mouse.x, mouse.y))
            if (!inField)
                filterField.focus = false
            mouse.accepted = false
        }
    }

    VaroPhotoWindow {
        id: photoWindow
        objectName: Names.names.peoplePhotoWindow
        modal: true
    }
}

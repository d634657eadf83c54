import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQml.Models
import VaroStyle 1.0
import "../VaroCompanents"

// The table of a guest list (passes, groups, memos): a header of column titles, cells that are flat round
// buttons, one current row chosen by a click, and in that row's last column the row's action.
Rectangle {
    id: view

    property alias model: table.model
    property alias table: table
    property alias photoWindow: photoWindow
    // The row's key role (its id) and the role that holds a cell's text.
    property string keyRole
    property string textRole
    // Column -> role of the photo shown at the cell's left.
    property var photoRoles: ({})
    property var leftAlignedColumns: [0]
    // Column -> lines of the cell's text: 1 keeps it on one line, more lets it wrap between words.
    property var labelLines: function (column) { return 4 }
    // Table width and the measured widths of the six columns -> the six widths.
    property var columnWidths: function (tableWidth, natural) { return natural }
    // Columns measured by their text at full size (the column rules then bound them); the others are measured
    // by their paddings only, so that the rules alone size them.
    property var measuredColumns: []
    property real headerFontSize: Style.fontSizeN
    property string currentId: "empty"
    // The action in the current row's last column: its text for a row (an object of its roles), "" for none.
    property var actionText: function (row) { return "" }
    property bool actionAllowed: true
    // Prefix of the cells' objectName (prefix + row + "_" + column), for tests.
    property string cellNamePrefix: ""

    signal actionClicked(var row)

    // Counts the model's changes of rows. A cell reads its row again at each: Qt Quick's table can hand a cell
    // back for the same place without telling it that another row now stands there, and the cell would go on
    // showing the former row's texts, photo and action.
    property int rowsRevision: 0

    Connections {
        target: table.model
        ignoreUnknownSignals: true
        function onRowsInserted() { ++view.rowsRevision }
        function onRowsRemoved() { ++view.rowsRevision }
        function onRowsMoved() { ++view.rowsRevision }
        function onModelReset() { ++view.rowsRevision }
        function onLayoutChanged() { ++view.rowsRevision }
        function onDataChanged() { ++view.rowsRevision }
    }

    function scrollToTop() {
        table.contentY = table.originY
    }

    function relayout() {
        Qt.callLater(table.forceLayout)
    }

    color: Style.colorItemEvenBackground

    HorizontalHeaderView {
        id: header
        anchors.left: table.left
        anchors.right: table.right
        anchors.top: parent.top
        syncView: table
        clip: true
        delegate: VaroRoundButton {
            required property var model
            implicitHeight: Math.max(40, headerLabel.implicitHeight + 12)
            implicitWidth: 40
            radius: 1
            flat: true
            topInset: 1
            bottomInset: 1
            leftInset: 1
            rightInset: 1
            contentItem: Label {
                id: headerLabel
                text: model.display !== undefined ? model.display : ""
                textFormat: Text.PlainText
                font.family: Style.fontFamilyNormal
                font.pointSize: view.headerFontSize
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // A long title shrinks to its column before it is cut.
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 8
                elide: Text.ElideRight
                color: Style.colorForeground
            }
        }
    }

    TableView {
        id: table
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        clip: true
        interactive: true
        alternatingRows: true
        rowSpacing: 0
        columnSpacing: 0
        boundsBehavior: Flickable.StopAtBounds
        selectionModel: ItemSelectionModel { model: table.model }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        columnWidthProvider: function (column) {
            if (typeof table.explicitColumnWidth === "function") {
                var given = table.explicitColumnWidth(column)
                if (given >= 150)
                    return given
            }
            var natural = []
            for (var c = 0; c < 6; ++c)
                natural.push(table.isColumnLoaded(c) ? table.implicitColumnWidth(c) : 0)
            var widths = view.columnWidths(table.width, natural)
            return column < widths.length ? Math.max(1, widths[column]) : -1
        }

        onWidthChanged: view.relayout()
        onHeightChanged: view.relayout()
        onColumnsChanged: view.relayout()

        Component.onCompleted: {
            // Columns a guard can widen where the toolkit offers it.
            if ("resizableColumns" in table)
                table.resizableColumns = true
        }

        delegate: VaroRoundButton {
            id: cell

            required property var model
            required property int row
            required property int column
            // The row as it stands now (see rowsRevision).
            readonly property var rowKey: { view.rowsRevision; return model[view.keyRole] }
            readonly property bool isCurrent: String(rowKey) === view.currentId
            readonly property string photoRole: view.photoRoles[column] !== undefined ? view.photoRoles[column] : ""
            readonly property string photo: {
                view.rowsRevision
                return photoRole !== "" && model[photoRole] ? String(model[photoRole]) : ""
            }
            // Read again whenever the current row changes, not only when this cell's isCurrent does: a cell
            // the view has not yet told of a row inserted above keeps isCurrent across the change of rows, and
            // would keep offering the former row's action.
            readonly property string actionLabel: {
                view.rowsRevision
                return column === 5 && view.actionAllowed && String(model[view.keyRole]) === view.currentId
                        ? view.actionText(model) : ""
            }

            objectName: view.cellNamePrefix + row + "_" + column
            readonly property bool measured: view.measuredColumns.indexOf(column) >= 0
            implicitWidth: leftPadding + rightPadding
                           + (measured ? naturalText.implicitWidth + (photo.visible ? photo.width + 10 : 0) : 0)
            implicitHeight: 100
            // Narrow columns need every pixel for their text.
            leftPadding: 4
            rightPadding: 4
            radius: 1
            topInset: 1
            bottomInset: 1
            leftInset: 1
            rightInset: 1
            font.family: Style.fontFamilyNormal
            font.pointSize: Style.fontSizeN
            Material.elevation: 0
            Material.background: isCurrent ? "#e8a061" : (row % 2 ? palette.alternateBase : palette.base)
            text: {
                view.rowsRevision
                return model[view.textRole] !== undefined ? model[view.textRole] : ""
            }

            onClicked: {
                view.currentId = String(model[view.keyRole])
                app.updateSessionTime()
            }

            contentItem: Item {
                // The text on its own lines at the label's full size: the measure of a measured column.
                Text {
                    id: naturalText
                    visible: false
                    text: cell.measured ? cell.text : ""
                    textFormat: Text.PlainText
                    font.family: Style.fontFamilyNormal
                    font.pointSize: 18
                }

                VaroPhotoShadow {
                    picture: photo
                }

                Image {
                    id: photo
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    height: 50
                    width: visible ? Math.min(50, implicitWidth > 0 ? implicitWidth * 50 / Math.max(1, implicitHeight) : 50) : 0
                    visible: cell.photo !== ""
                    source: cell.photo
                    sourceSize.height: 100
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true

                    TapHandler {
                        onTapped: {
                            photoWindow.imageSource = cell.photo
                            photoWindow.open()
                        }
                    }
                }

                VaroLabel {
                    anchors.left: photo.visible ? photo.right : parent.left
                    anchors.leftMargin: photo.visible ? 10 : 0
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    visible: cell.actionLabel === ""
                    text: cell.text
                    font.pointSize: 18
                    fontSizeMode: Text.Fit
                    minimumPointSize: 8
                    // One-line columns shrink the text to the width; the others break lines between words only
                    // and shrink the text to the cell's height (a line cap would cut the text instead of
                    // shrinking it), so a name or a date is never split letter by letter. What does not fit even
                    // at the smallest size is cut at its end.
                    wrapMode: view.labelLines(cell.column) > 1 ? Text.WordWrap : Text.NoWrap
                    elide: Text.ElideRight
                    horizontalAlignment: view.leftAlignedColumns.indexOf(cell.column) >= 0 ? Text.AlignLeft
                                                                                          : Text.AlignHCenter
                }

                VaroRoundButton {
                    id: actionButton
                    objectName: view.cellNamePrefix + "action"
                    anchors.fill: parent
                    visible: cell.actionLabel !== ""
                    radius: 10
                    highlighted: true
                    text: cell.actionLabel
                    font.capitalization: Font.MixedCase
                    font.family: Style.fontFamilyNormal
                    font.pointSize: Style.fontSizeN
                    leftPadding: 10
                    rightPadding: 10
                    // A narrow state column (a small post) wraps the action between words and shrinks it
                    // rather than cutting it: "Выдать проп..." would not say what the button does.
                    contentItem: Label {
                        text: actionButton.text
                        font: actionButton.font
                        color: actionButton.Material.primaryHighlightedTextColor
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        fontSizeMode: Text.Fit
                        minimumPointSize: 8
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: view.actionClicked(cell.model)
                }
            }
        }
    }

    SelectionRectangle {
        target: table
    }

    VaroPhotoWindow {
        id: photoWindow
    }
}

import QtQuick
import QtQuick.Controls
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names
import "varologic.js" as Logic

// The journal of one checkpoint group. The newest event is current and shown large; a guard who opens an older
// one keeps it until the return timer brings the newest back.
Item {
    id: view

    property string checkPointGroupName
    property var checkPointModelList: []
    property int headerHeight: 60
    readonly property alias currentIndex: list.currentIndex
    readonly property alias count: list.count
    readonly property alias isReturnTimerRunning: returnTimer.running
    readonly property alias journalModel: journal

    // The newest event current and in sight.
    function showNewest() {
        list.currentIndex = 0
        // The rows take their new heights first, or the view would keep its old place among them.
        list.forceLayout()
        list.positionViewAtBeginning()
    }

    // Asked again when the move comes: the guard may have opened an older event meanwhile.
    function followNewest() {
        if (!returnTimer.running)
            showNewest()
    }

    function selectRow(index) {
        app.updateSessionTime()
        list.currentIndex = index
        if (index > 0)
            returnTimer.restart()
        else
            returnTimer.stop()
    }

    CheckPointJournalApiModel {
        id: journal
        limit: eventJournalSettings.limit
        checkPointIdList: view.checkPointModelList

        onModelReset: view.showNewest()
        // The newest event stays in view unless the guard is looking at an older one (the return timer runs
        // exactly then). Laying the view out here would make and fit the new row inside the server's reply;
        // the move waits for the next turn of the event loop, once however many rows came meanwhile.
        onNewDataInserted: Qt.callLater(view.followNewest)
    }

    WallClockTimer {
        id: returnTimer
        interval: eventJournalSettings.maxEventTimeout * 1000
        onTriggered: view.showNewest()
    }

    // The group's name stays on top; the list scrolls below it.
    Rectangle {
        id: title
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: view.headerHeight
        color: Style.colorHeaderBackground

        VaroCaptionLabel {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.bottomMargin: 2
            text: view.checkPointGroupName
            font.pointSize: 24
            fontSizeMode: Text.Fit
            minimumPointSize: 8
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideNone
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 2
            color: Style.colorBackground
        }
    }

    ListView {
        id: list
        objectName: Names.names.journalList
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        clip: true
        spacing: 2
        model: journal
        currentIndex: 0
        highlightMoveVelocity: 1000
        highlightFollowsCurrentItem: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: CheckPointJournalDelegate {
            required property int index
            required property var model
            objectName: Names.names.journalRowPrefix + index
            width: list.width
            height: isActive ? 360 : 120
            isActive: ListView.isCurrentItem
            photoImageUrl: model.photoUrl !== undefined ? model.photoUrl : ""
            photoDetailText: model.photoDetailText !== undefined ? model.photoDetailText : ""
            footerDetailText: model.footerDetailText !== undefined ? model.footerDetailText : ""
            fullShortText: model.fullShortText !== undefined ? model.fullShortText : ""
            rowColor: Logic.journalRowColor(model.isConfirmed, model.isCanMoveTangible, model.isTemporaryCard,
                                            model.descColor, index, Style.colorItemEvenBackground, "white")
            onClicked: view.selectRow(index)

            // A new row slides in from 300 pixels below its place. The slide moves the drawing only, so the
            // view may lay its rows out anew (the current row grows) while a row is still on its way.
            transform: Translate { id: slide }
            ListView.onAdd: enterAnimation.start()
            NumberAnimation {
                id: enterAnimation
                target: slide
                property: "y"
                from: 300
                to: 0
                duration: 300
            }
        }
    }

    // Kept for the photo of the current row; the column does not open it, so it is made only when taken.
    OnDemandLoader {
        id: photoWindow
        source: Qt.resolvedUrl("VaroCheckPointPhotoWindow.qml")
    }
}

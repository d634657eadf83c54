import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "../VaroCompanents"
import "../VaroCompanents/objectnames.js" as Names
import "../VaroCompanents/varologic.js" as Logic

// Checkpoint journal page: one journal column per checkpoint group of this post, and the counts beside them.
Page {
    id: page

    property int headerHeight: 60
    readonly property alias columnCount: columns.count

    objectName: Names.names.journalPage
    padding: 0
    background: Rectangle { color: Style.colorBackground }

    CheckPointGroupsApiModel {
        id: groups
        serviceId: serviceSettings.serviceId
    }

    RowLayout {
        anchors.fill: parent
        spacing: 2

        Repeater {
            id: columns
            model: groups
            delegate: CheckPointJournalView {
                required property int index
                required property string groupName
                required property var checkPointIdList
                objectName: Names.names.journalColumnPrefix + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Equal shares of the width, whatever the texts inside.
                Layout.preferredWidth: 100
                checkPointGroupName: groupName
                checkPointModelList: checkPointIdList
                headerHeight: page.headerHeight
            }
        }

        ClientStatisticView {
            Layout.fillHeight: true
            visible: eventJournalSettings.isShowStatistic
            enabled: app.isAuthorized
            isShowClearButton: false
            isButtonCheckable: false
            buttonFontSize: Logic.statisticFontSize(page.width, Style.fontSizeN)
        }
    }
}

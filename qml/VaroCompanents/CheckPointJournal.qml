import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

// Checkpoint journal page: the journal columns and the statistics panel come with the journal pages.
Page {
    property int headerHeight: 60

    background: Rectangle { color: Style.colorItemEvenBackground }

    VaroCaptionLabel {
        anchors.centerIn: parent
        text: qsTr("Журнал проходов")
    }
}

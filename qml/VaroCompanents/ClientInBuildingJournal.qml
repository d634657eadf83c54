import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

// People-in-the-building page: the tables come with the journal pages.
Page {
    background: Rectangle { color: Style.colorItemEvenBackground }

    VaroCaptionLabel {
        anchors.centerIn: parent
        text: qsTr("Находятся в здании")
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VaroStyle 1.0
import "../VaroCompanents"

// Guests page: temporary passes, guest groups and pass requests come with the guest dialogs.
Page {
    property alias currentViewIndex: views.currentIndex

    background: Rectangle { color: Style.colorItemEvenBackground }

    StackLayout {
        id: views
        anchors.fill: parent
        VaroCaptionLabel { text: qsTr("Выданные временные пропуска") }
        VaroCaptionLabel { text: qsTr("Группы гостей") }
        VaroCaptionLabel { text: qsTr("Заявки на пропуск") }
    }
}

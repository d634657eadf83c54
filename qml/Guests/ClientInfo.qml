import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../VaroCompanents"

// A person with a photo: the responsible employee of a memo.
Page {
    id: info

    property alias imageSource: photo.imageSource
    property alias imageSourceSize: photo.imageSourceSize
    property alias text: label.text

    signal photoClicked()

    padding: 0
    background: null
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 2

        VaroPhoto {
            id: photo
            Layout.preferredHeight: Math.min(info.imageSourceSize.height > 0 ? info.imageSourceSize.height : 80, 80)
            Layout.preferredWidth: Layout.preferredHeight
            onPhotoClicked: info.photoClicked()
        }

        VaroLabel {
            id: label
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
}

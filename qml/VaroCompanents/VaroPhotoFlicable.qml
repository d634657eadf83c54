import QtQuick
import QtQuick.Controls

// A picture at its natural size, scrollable when it is larger than the place it has.
Pane {
    id: pane

    property alias imageSource: image.source
    readonly property alias imageWidth: image.implicitWidth
    readonly property alias imageHeight: image.implicitHeight
    readonly property alias status: image.status

    padding: 0

    Flickable {
        id: flickable
        anchors.fill: parent
        clip: true
        contentWidth: image.implicitWidth + 10
        contentHeight: image.implicitHeight + 10
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

        VaroPhotoShadow {
            picture: image
        }

        Image {
            id: image
            // Centred while it fits, from the corner once it has to scroll.
            x: Math.max(0, (flickable.width - implicitWidth - 10) / 2)
            y: Math.max(0, (flickable.height - implicitHeight - 10) / 2)
            source: "../images/unknow.svg"
            asynchronous: true
            smooth: true
        }
    }
}

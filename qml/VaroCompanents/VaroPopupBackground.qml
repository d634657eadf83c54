import QtQuick
import QtQuick.Controls.Material

// The card of a dialog, pop-up or list of choices with its shadow drawn with the scene (VaroShadow): the
// style's card is drawn through a layer effect, which a window drawn in software does not draw at all.
Item {
    implicitWidth: 200
    implicitHeight: 200

    VaroShadow {
        radius: card.radius
        drop: 4
        steps: 6
        stepSize: 2
        stepOpacity: 0.04
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 2
        color: Material.dialogColor
    }
}

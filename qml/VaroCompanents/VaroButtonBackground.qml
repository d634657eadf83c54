import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T

// The background of a raised button (or of a choice box, which gives its own colour), in the style's colours,
// with its shadow drawn with the scene (VaroShadow) instead of the style's layer effect: that layer is not
// drawn on a window drawn in software, and it is made anew whenever the button turns enabled.
Item {
    id: background

    required property T.Control control
    property real radius: 2
    property color color: !control.enabled ? control.Material.buttonDisabledColor
                        : control.checked || control.highlighted ? control.Material.highlightedButtonColor
                        : control.Material.buttonColor

    implicitWidth: 64
    implicitHeight: control.Material.buttonHeight

    VaroShadow {
        radius: background.radius
        // It sinks a little further while pressed.
        drop: background.control.down ? 5 : 3
        // Made for a raised button (the style raises the ones that are not flat); shown while it is enabled.
        isMade: !background.control.flat && background.control.Material.elevation > 0
        visible: background.control.enabled && background.color.a > 0
    }

    Rectangle {
        anchors.fill: parent
        radius: background.radius
        color: background.color

        Rectangle {
            anchors.fill: parent
            radius: background.radius
            visible: background.control.enabled
                     && (background.control.hovered || background.control.visualFocus)
            color: background.control.Material.rippleColor
        }

        Rectangle {
            anchors.fill: parent
            radius: background.radius
            visible: background.control.down
            color: background.control.Material.rippleColor
        }
    }
}

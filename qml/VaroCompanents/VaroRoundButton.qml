import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A raised round button whose shadow is a few translucent rounded rectangles drawn with the scene. The style's
// own shadow is an effect on a layer that is made anew whenever the button turns enabled, and every button of
// the header and the footer does that at once when a guard signs in: building and first drawing those layers
// held back the frame that shows the guard's name.
RoundButton {
    id: control

    // A step of the shadow: wider and fainter ones round it off; it sinks a little further while pressed.
    component ShadowStep: Rectangle {
        required property int spread

        x: -spread
        y: -spread + (control.down ? 5 : 3)
        width: parent.width + 2 * spread
        height: parent.height + 2 * spread
        radius: control.radius + spread
        color: Qt.rgba(0, 0, 0, 0.05)
    }

    background: Item {
        implicitWidth: control.Material.buttonHeight
        implicitHeight: control.Material.buttonHeight

        Item {
            anchors.fill: parent
            visible: control.enabled && !control.flat

            ShadowStep { spread: 1 }
            ShadowStep { spread: 2 }
            ShadowStep { spread: 3 }
            ShadowStep { spread: 4 }
        }

        Rectangle {
            anchors.fill: parent
            radius: control.radius
            color: !control.enabled ? control.Material.buttonDisabledColor
                 : control.checked || control.highlighted ? control.Material.highlightedButtonColor
                 : control.Material.buttonColor

            Rectangle {
                anchors.fill: parent
                radius: control.radius
                visible: control.enabled && (control.hovered || control.visualFocus)
                color: control.Material.rippleColor
            }

            Rectangle {
                anchors.fill: parent
                radius: control.radius
                visible: control.down
                color: control.Material.rippleColor
            }
        }
    }
}

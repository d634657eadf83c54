import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A raised round button whose shadow is drawn with the scene (VaroButtonBackground). The style's own shadow is
// an effect on a layer that is made anew whenever the button turns enabled, and every button of the header and
// the footer does that at once when a guard signs in: building and first drawing those layers held back the
// frame that shows the guard's name.
RoundButton {
    id: button

    background: VaroButtonBackground {
        control: button
        radius: button.radius
        implicitWidth: button.Material.buttonHeight
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import VaroStyle 1.0

Button {
    id: button
    background: VaroButtonBackground { control: button }
    implicitWidth: 300
    implicitHeight: 150
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontButtonDefaultSize
    font.capitalization: Font.MixedCase
    flat: false
    Material.background: Material.color(Material.LightBlue, Material.Shade100)
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import VaroStyle 1.0

VaroRoundButton {
    implicitWidth: 220
    implicitHeight: 80
    radius: 20
    font.family: Style.fontFamilyNormal
    font.pointSize: 16
    font.capitalization: Font.MixedCase
    flat: false
    Material.background: "white"
}

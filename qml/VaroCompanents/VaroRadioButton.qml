import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

RadioButton {
    font.bold: false
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN
}

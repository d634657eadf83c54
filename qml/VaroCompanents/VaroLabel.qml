import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

Label {
    font.bold: false
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    elide: Text.ElideMiddle
}

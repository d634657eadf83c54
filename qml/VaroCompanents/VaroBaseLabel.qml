import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

// Plain text, as every label of the scene: see VaroLabel.
Label {
    textFormat: Text.PlainText
    font.bold: false
    font.family: Style.fontFamilyNormal
    maximumLineCount: 2
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.WrapAnywhere
    elide: Text.ElideMiddle
    lineHeight: 0.75
}

import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

// Plain text, as every label of the scene: see VaroLabel.
Label {
    textFormat: Text.PlainText
    maximumLineCount: 2
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.family: Style.fontFamilyCaption
    font.pointSize: Style.fontSizeCaption
    font.bold: false
    color: Style.colorCaptionForeground
    wrapMode: Text.WrapAnywhere
    elide: Text.ElideMiddle
}

import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

// One line of the statistics panel: a radio button whose text may carry rich-text emphasis and wraps.
RadioButton {
    id: button

    property int horizontalAlignment: Text.AlignLeft
    property bool isIndicatorShown: true

    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN
    font.bold: false
    indicator.visible: isIndicatorShown
    topPadding: 4
    bottomPadding: 4

    contentItem: Label {
        leftPadding: button.isIndicatorShown ? button.indicator.width + button.spacing : 0
        text: button.text
        textFormat: Text.StyledText
        font: button.font
        wrapMode: Text.WordWrap
        horizontalAlignment: button.horizontalAlignment
        verticalAlignment: Text.AlignVCenter
        color: button.enabled ? Style.colorForeground : "#8a8f96"
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import VaroStyle 1.0
import "varologic.js" as Logic

// A choice over a reference list whose first row means "nothing chosen yet".
ComboBox {
    id: box
    background: VaroButtonBackground {
        control: box
        color: box.Material.dialogColor
        implicitWidth: 120
    }
    popup.background: VaroPopupBackground {}

    property int maximumComboLength: 100

    function varoIndexOfValue(value) {
        return Logic.varoIndexOf(function (v) { return box.indexOfValue(v) }, value)
    }

    flat: false
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN
    textRole: "codifierName"
    valueRole: "codifierId"

    delegate: ItemDelegate {
        id: entry
        required property var model
        required property int index
        width: box.width
        highlighted: hovered
        contentItem: VaroLabel {
            text: entry.model.codifierName !== undefined ? entry.model.codifierName : ""
            horizontalAlignment: Text.AlignLeft
            leftPadding: 10
        }
    }

    contentItem: Label {
        leftPadding: 10
        rightPadding: box.indicator ? box.indicator.width + box.spacing : 0
        text: Logic.cutText(box.displayText, box.maximumComboLength)
        textFormat: Text.PlainText
        font: box.font
        maximumLineCount: 2
        wrapMode: Text.WordWrap
        fontSizeMode: Text.Fit
        minimumPointSize: 10
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: box.currentIndex === 0 ? Style.colorAccent : box.Material.foreground
    }
}

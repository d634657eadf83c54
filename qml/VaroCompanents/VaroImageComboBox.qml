import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qt5Compat.GraphicalEffects
import Backend 1.0
import VaroStyle 1.0
import "varologic.js" as Logic

// A choice over a reference list whose rows may carry a picture (a checkpoint's icon); the first row means
// "nothing chosen yet" and shows none.
ComboBox {
    id: box
    background: VaroButtonBackground {
        control: box
        color: box.Material.dialogColor
        implicitWidth: 120
    }
    popup.background: VaroPopupBackground {}

    property int maximumComboLength: 100
    property int iconHeight: 80
    property alias iconSource: contentIcon.source
    property var emptyImageUrl: "../images/radio_button_unchecked.svg"
    property var contentImageUrl

    signal iconClicked()

    function varoIndexOfValue(value) {
        return Logic.varoIndexOf(function (v) { return box.indexOfValue(v) }, value)
    }

    function updateContentIcon() {
        if (currentIndex <= 0 || !model || model.data === undefined) {
            contentImageUrl = undefined
            return
        }
        var url = model.data(model.index(currentIndex, 0), CodifierApiModel.IconUrlRole)
        contentImageUrl = url !== undefined && url !== null && String(url) !== "" ? url : undefined
    }

    readonly property bool hasIcon: contentImageUrl !== undefined && contentImageUrl !== null

    flat: false
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN
    textRole: "codifierName"
    valueRole: "codifierId"

    onCurrentIndexChanged: updateContentIcon()
    onCurrentTextChanged: updateContentIcon()
    onCountChanged: updateContentIcon()

    implicitHeight: Math.max(hasIcon ? iconHeight : 0, textLabel.implicitHeight) + 10

    contentItem: Item {
        implicitWidth: textLabel.implicitWidth + (box.hasIcon ? box.iconHeight + 10 : 0)

        Image {
            id: contentIcon
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            height: box.iconHeight - 10
            width: visible ? height : 0
            visible: box.hasIcon
            source: box.hasIcon ? box.contentImageUrl : ""
            sourceSize.height: box.iconHeight
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            // An icon's shadow follows its shape, which only an effect can do; a window drawn in software draws
            // no effect (nor the icon under it), so there the icon goes without.
            layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: DropShadow {
                color: "#80000000"
                horizontalOffset: 5
                verticalOffset: 5
                transparentBorder: true
            }

            TapHandler {
                onTapped: {
                    if (box.currentIndex > 0)
                        box.iconClicked()
                }
            }
        }

        Label {
            id: textLabel
            anchors.left: contentIcon.visible ? contentIcon.right : parent.left
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: box.indicator ? box.indicator.width + box.spacing : 0
            anchors.top: parent.top
            anchors.bottom: parent.bottom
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

    delegate: ItemDelegate {
        id: entry
        required property var model
        required property int index
        readonly property bool rowHasIcon: entry.model.iconUrl !== undefined && entry.model.iconUrl !== null
                                           && String(entry.model.iconUrl) !== ""
        width: box.width
        highlighted: box.highlightedIndex === index
        contentItem: Item {
            implicitHeight: Math.max(entryLabel.implicitHeight, entry.rowHasIcon ? box.iconHeight / 2 : 0)
            Image {
                id: entryIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                height: box.iconHeight / 2
                width: visible ? height : 0
                visible: entry.rowHasIcon
                source: entry.rowHasIcon ? entry.model.iconUrl : ""
                sourceSize.height: box.iconHeight
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
                layer.effect: DropShadow {
                    color: "#80000000"
                    horizontalOffset: 5
                    verticalOffset: 5
                    transparentBorder: true
                }
            }
            VaroLabel {
                id: entryLabel
                anchors.left: entryIcon.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignLeft
                text: entry.model.codifierName !== undefined ? entry.model.codifierName : ""
            }
        }
    }
}

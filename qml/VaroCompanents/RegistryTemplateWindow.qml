import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Backend 1.0
import VaroStyle 1.0
import "objectnames.js" as Names
import "varologic.js" as Logic

// Enrolment of a visitor's two thumbs, each taken twice; the templates go to the server with the memo.
Dialog {
    id: dialog
    background: VaroPopupBackground {}

    property alias titleText: caption.text
    property alias templateObject: templateCreator

    signal needSave()

    function setSaved(isSaved) {
        if (isSaved)
            templateCreator.state = TemplateCreatorObject.TemplateSavedState
        else
            templateCreator.stateText = qsTr("Ошибка при сохранении отпечатков")
    }

    anchors.centerIn: Overlay.overlay
    width: Math.min(900, Overlay.overlay ? Overlay.overlay.width - 40 : 900)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 20 : implicitHeight)
    modal: true
    font.family: Style.fontFamilyCaption
    font.pointSize: Style.fontSizeXL

    Component.onCompleted: templateCreator.setQmlApp(app)
    // The thumb images stay on disk only while the dialog shows them.
    onVisibleChanged: {
        if (visible)
            templateCreator.start()
        else
            templateCreator.finish()
    }

    TemplateCreatorObject {
        id: templateCreator
    }

    component FingerBox: GroupBox {
        id: box
        property alias imageSource: fingerPhoto.imageSource
        property alias photoName: fingerPhoto.objectName
        property int quality: 0
        property int recheckQuality: 0
        property int similarity: 0
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        font.family: Style.fontFamilyNormal
        font.pointSize: Style.fontSizeN

        ColumnLayout {
            anchors.fill: parent
            spacing: 2
            VaroPhoto {
                id: fingerPhoto
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(300, Math.max(120, (Overlay.overlay ? Overlay.overlay.height : 768) - 520))
                implicitHeight: 300
                imageSourceSize.height: 300
            }
            VaroLabel {
                Layout.fillWidth: true
                visible: box.quality > 0
                text: qsTr("Качество отпечатка ") + box.quality
            }
            VaroLabel {
                Layout.fillWidth: true
                visible: box.recheckQuality > 0
                text: qsTr("Качество второго отпечатка ") + box.recheckQuality
            }
            VaroLabel {
                Layout.fillWidth: true
                visible: box.similarity > 0
                text: qsTr("Процент совпадения ") + box.similarity
            }
        }
    }

    contentItem: GridLayout {
        columns: 2
        columnSpacing: 20
        rowSpacing: 10

        Label {
            id: caption
            objectName: Names.names.templateStateText
            Layout.columnSpan: 2
            Layout.fillWidth: true
            // A long refusal (a client's name from the server) shrinks its font to be read whole, rather than
            // lose its last line or push the button off a small screen.
            Layout.maximumHeight: Math.max(120, (Overlay.overlay ? Overlay.overlay.height : 768) * 0.3)
            // Styled text for its bold words and line breaks; the object escapes the names it puts in.
            text: Logic.richTextLines(templateCreator.stateText)
            textFormat: Text.StyledText
            font.family: Style.fontFamilyCaption
            font.pointSize: Style.fontSizeCaption
            fontSizeMode: Text.Fit
            minimumPointSize: 12
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            color: Style.colorCaptionForeground
        }

        FingerBox {
            photoName: Names.names.templateFirstPhoto
            title: templateCreator.firstFingerName
            imageSource: templateCreator.firstTemplateImageUrl
            quality: templateCreator.firstFingerQuality
            recheckQuality: templateCreator.firstFingerRecheckQuality
            similarity: templateCreator.firstFingerSimilary
        }

        FingerBox {
            photoName: Names.names.templateSecondPhoto
            title: templateCreator.secondFingerName
            imageSource: templateCreator.secondTemplateImageUrl
            quality: templateCreator.secondFingerQuality
            recheckQuality: templateCreator.secondFingerRecheckQuality
            similarity: templateCreator.secondFingerSimilary
        }

        VaroRoundButton {
            readonly property bool canSave: templateCreator.state === TemplateCreatorObject.TemplateCreatedState
            objectName: Names.names.templateButton
            Layout.columnSpan: 2
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 300
            Layout.preferredHeight: 70
            radius: 20
            font.family: Style.fontFamilyNormal
            font.pointSize: 16
            text: canSave ? qsTr("Сохранить") : qsTr("Закрыть")
            icon.source: canSave ? "../images/save_as.svg" : "../images/cancel.svg"
            icon.color: "transparent"
            icon.width: 40
            icon.height: 40
            onClicked: {
                app.updateSessionTime()
                if (canSave)
                    dialog.needSave()
                else
                    dialog.close()
            }
        }
    }
}

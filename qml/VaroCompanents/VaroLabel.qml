import QtQuick
import QtQuick.Controls
import VaroStyle 1.0

// The scene's label, and the rule for every text on screen: what comes from outside (the server, a scanned
// document, a reader, a database) is shown as plain text. Qt's automatic format takes a text with a tag on its
// first line for rich text, restyles it and fetches the images it names, so a name like
// "<img src=...>ПЕТРОВ" would call an address and hide itself. VaroLabel, VaroBaseLabel and VaroCaptionLabel
// are plain; a bare Label or Text that shows outside text says textFormat: Text.PlainText. The few texts
// that want markup (the enrolment caption's bold words) are built from our own parts with every outside part
// escaped (QString::toHtmlEscaped), and keep their line breaks as <br/> (Logic.richTextLines).
Label {
    textFormat: Text.PlainText
    font.bold: false
    font.family: Style.fontFamilyNormal
    font.pointSize: Style.fontSizeN
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    elide: Text.ElideMiddle
}

.pragma library
// The few decisions the scene makes itself, kept out of the items so that a Qt Quick Test can feed them tables.

var pinLength = 4

// One press on the PIN keypad. Returns the new field text and the PIN to send ("" while incomplete): the field
// empties itself as soon as it would hold a whole PIN, so a PIN is never left on screen.
function pinKeyPressed(text, key) {
    if (key === "<")
        return { text: text.slice(0, -1), pin: "" }
    var next = text + key
    if (next.length >= pinLength)
        return { text: "", pin: next }
    return { text: next, pin: "" }
}

// Whether a value names an entity: not undefined, null, empty or the null UUID (with or without its braces).
function hasId(id) {
    if (id === undefined || id === null)
        return false
    var text = String(id)
    return text !== "" && text !== "{00000000-0000-0000-0000-000000000000}"
           && text !== "00000000-0000-0000-0000-000000000000"
}

// Index of a choice-box value: as given, as text, and as text without the braces of a UUID; -1 when absent.
// lookup is the box's own indexOfValue.
function varoIndexOf(lookup, value) {
    var index = lookup(value)
    if (index >= 0)
        return index
    var text = String(value)
    index = lookup(text)
    if (index >= 0)
        return index
    if (text.length === 38 && text.charAt(0) === "{" && text.charAt(37) === "}")
        return lookup(text.substring(1, 37))
    return -1
}

// Text of a choice box cut to maximumLength characters, the cut marked by "...".
function cutText(text, maximumLength) {
    text = text === undefined || text === null ? "" : String(text)
    if (text.length > maximumLength)
        return text.substring(0, Math.max(0, maximumLength - 3)) + "..."
    return text
}

// "человека" after a number ending in 2, 3 or 4 but not in 12, 13 or 14 ("22 человека", "12 человек"),
// "человек" otherwise.
function peopleWord(count) {
    var n = Math.abs(Math.floor(Number(count) || 0))
    var lastDigit = n % 10
    var lastTwo = n % 100
    var few = lastDigit >= 2 && lastDigit <= 4 && (lastTwo < 12 || lastTwo > 14)
    return few ? qsTr("человека") : qsTr("человек")
}

function insideText(count) {
    var n = Math.floor(Number(count) || 0)
    return qsTr("Внутри: <b>") + n + "</b> " + peopleWord(n)
}

function visitorsText(allGuests, temporaryCards, inGroups) {
    return qsTr("Посетителей внутри: <b> ") + allGuests + qsTr("</b>, из них по временным пропускам: <b> ")
            + temporaryCards + qsTr("</b>, в составе групп: <b>") + inGroups + "</b>"
}

// A styled or rich text of our own with its line breaks kept: markup reads "\n" as a blank. Any outside part of
// the text must already be escaped.
function richTextLines(text) {
    text = text === undefined || text === null ? "" : String(text)
    return text.replace(/\r?\n/g, "<br/>")
}

// Month shown after moving delta months from (year, month); months count from 0 as in MonthGrid.
function shiftMonth(year, month, delta) {
    var total = year * 12 + month + delta
    return { year: Math.floor(total / 12), month: ((total % 12) + 12) % 12 }
}

// Bar heights for a window height: footer, header, then the journal page's header from the new bar sizes.
function barSizes(windowHeight) {
    var footer = windowHeight > 900 ? 80 : 50
    var header = windowHeight > 900 ? 100 : 70
    var pageHeader = windowHeight + header + footer > 900 ? 60 : 40
    return { footer: footer, header: header, pageHeader: pageHeader }
}

// Header buttons: wide with a wide margin on wide headers; small text on small buttons.
function headerButtonWidth(headerWidth) {
    return headerWidth >= 1440 ? 240 : 180
}

function headerButtonMargin(headerWidth) {
    return headerWidth >= 1440 ? 50 : 10
}

function headerButtonFontSize(buttonWidth, buttonHeight) {
    return buttonHeight < 80 || buttonWidth < 240 ? 12 : 16
}

// First letter upper-cased: "понедельник, 1 января 2024" reads as a date line of its own.
function capitalized(text) {
    return text.length > 0 ? text.charAt(0).toUpperCase() + text.slice(1) : text
}

// Photo dialog size for a picture: 20 pixels of frame, never smaller than 300 nor larger than the smallest screen.
function photoWindowSize(imageWidth, imageHeight) {
    return {
        width: Math.max(300, Math.min(1024, imageWidth + 20)),
        height: Math.max(300, Math.min(768, imageHeight + 20))
    }
}

// Journal row colour: plain confirmed passages alternate two light colours; anything the guard should notice
// (refused, temporary card, goods carried) takes the event's own colour.
function journalRowColor(isConfirmed, isCanMoveTangible, isTemporaryCard, descColor, index, evenColor,
                         oddColor) {
    if (isConfirmed && !isCanMoveTangible && !isTemporaryCard)
        return index % 2 === 0 ? evenColor : oddColor
    return descColor !== undefined && descColor !== null && String(descColor) !== "" ? descColor : oddColor
}

function isValidDate(value) {
    return value instanceof Date && !isNaN(value.getTime())
}

// The last-evacuation line of the statistics panel; dateText is the evacuation time already formatted.
function lastEvacuationText(clearCount, groupsCount, groupsClientCount, dateText) {
    var text = qsTr("<b>на момент эвакуации: ") + clearCount + "</b>"
    if (groupsCount > 0)
        text += qsTr("<br/>групп: ") + groupsCount + qsTr("<br/>клиентов в группах: ") + groupsClientCount
    return text + qsTr("<br/>дата/время эвакуации: ") + dateText
}

// Checkpoint photo dialog: the larger of the two pictures plus a 20-pixel frame, between 800 × 600 and
// 1024 × 768.
function checkPointPhotoWindowSize(photoWidth, photoHeight, cameraWidth, cameraHeight) {
    return {
        width: Math.max(800, Math.min(1024, Math.max(photoWidth, cameraWidth) + 20)),
        height: Math.max(600, Math.min(768, Math.max(photoHeight, cameraHeight) + 20))
    }
}

// Font of the statistics panel: the normal size on wide pages, 10 points otherwise.
function statisticFontSize(pageWidth, normalSize) {
    return pageWidth > 1440 ? normalSize : 10
}

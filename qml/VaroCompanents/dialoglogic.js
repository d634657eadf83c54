.pragma library
// The decisions of the guest pages and dialogs that do not need an item: keyboard-wedge input, table column
// widths, which action a row offers. Kept here so that a Qt Quick Test can feed them tables of cases.

// Longest text a card reader's keyboard wedge types for a card; anything longer is a memo's QR code.
var maximumCardUidLength = 12

// One key press of a keyboard-wedge scanner. Return ends an entry and hands it over as "entry" (the buffer
// starts again); keypad Enter neither ends nor adds; any other key adds its text. Keys without printable text
// are skipped (a scanner presses Shift before capitals; Escape belongs to the dialog).
function wedgeKey(buffer, key, text) {
    if (key === Qt.Key_Return)
        return { buffer: "", entry: buffer, done: true }
    if (key === Qt.Key_Enter || !text || text.charCodeAt(0) < 32)
        return { buffer: buffer, entry: "", done: false }
    return { buffer: buffer + text, entry: "", done: false }
}

// Whether a wedge item takes a key itself: Escape and the like go on to the dialog, which closes on Escape.
function isWedgeKey(key, text) {
    return key === Qt.Key_Return || key === Qt.Key_Enter || (!!text && text.charCodeAt(0) >= 32)
}

// A finished entry of the card dialog: a card number up to 12 characters, a QR code when longer.
function cardDialogEntry(entry) {
    if (entry.length > maximumCardUidLength)
        return { cardUid: "", qrcode: entry }
    return { cardUid: entry, qrcode: "" }
}

// A finished entry of the document dialog: one stray character is no QR code.
function isQrCode(entry) {
    return entry !== undefined && entry !== null && String(entry).length > 1
}

// A number from the reader against the one the card dialog holds: the same card held twice is one card,
// also when the number was typed with leading zeros.
function isSameCard(uid, cardUid) {
    if (cardUid === undefined || cardUid === null || cardUid === "")
        return false
    if (String(uid) === String(cardUid))
        return true
    var held = Number(cardUid)
    return !isNaN(held) && held === Number(uid)
}

// Whether a guard may act on guests: signed in by card or fingerprint, never by PIN or not at all.
// notAuth and pinAuth are VezudedeQmlApp.NotAuth and VezudedeQmlApp.PinCodeAuth.
function isStrongAuth(authType, notAuth, pinAuth) {
    return authType !== notAuth && authType !== pinAuth
}

function clamp(value, minimum, maximum) {
    return Math.max(minimum, Math.min(maximum, value))
}

// Widths of the six memo columns (visitor, purpose, entry, exit, responsible, state) from their measured widths.
// A table of at most 1200 pixels (a 1024 x 768 post) cannot hold the wide minimums of the fixed columns: they
// take smaller ones there, so that the two name columns keep room for whole words.
function memoColumnWidths(tableWidth, natural) {
    var large = tableWidth > 1200
    var purpose = clamp(natural[1], large ? 250 : 150, 400)
    var state = clamp(natural[5], large ? 300 : 200, 400)
    var entry = clamp(natural[2], large ? 150 : 100, 400)
    var exit = clamp(natural[3], large ? 150 : 100, 400)
    var responsible = Math.max(natural[4], 400)
    var rest = tableWidth - entry - exit - purpose - state
    var visitor = rest - responsible
    if (visitor < 150 || visitor < responsible || responsible < 0) {
        visitor = rest / 2
        responsible = rest / 2
    }
    return [visitor, purpose, entry, exit, responsible, state]
}

// Sizes of the pass table: a large view (wider than 1200 and taller than 700) gets the wide minimums.
function temporaryCardSizes(viewWidth, viewHeight) {
    var large = viewWidth > 1200 && viewHeight > 700
    return {
        minimum: large ? 150 : 100,
        minimumState: large ? 300 : 200,
        maximumPurpose: large ? 250 : 115,
        large: large
    }
}

// Widths of the six pass columns (visitor, purpose, entry, exit, responsible, state).
function temporaryCardColumnWidths(tableWidth, natural, sizes) {
    var purpose = clamp(natural[1], sizes.minimum, sizes.maximumPurpose)
    var entry = clamp(natural[2], sizes.minimum, sizes.maximumPurpose)
    var exit = clamp(natural[3], sizes.minimum, sizes.maximumPurpose)
    var state = natural[5] > sizes.maximumPurpose ? sizes.maximumPurpose : Math.max(natural[5], sizes.minimumState)
    var rest = tableWidth - purpose - entry - exit - state
    // The responsible column holds a photo and a name too: two fifths of the names' room at least, the
    // visitor keeping the larger part.
    var responsible = Math.max(natural[4], sizes.minimum, Math.floor(rest * 0.4))
    var visitor = rest - responsible
    if (visitor < sizes.minimum || visitor < responsible || responsible < 0) {
        visitor = rest / 2
        responsible = rest / 2
    }
    return [visitor, purpose, entry, exit, responsible, state]
}

// Widths of the six group columns (responsible, head count, purpose, entry, exit, state). On a table of at
// most 1200 pixels the fixed columns take smaller minimums, or nothing would be left for the responsible.
function groupColumnWidths(tableWidth, natural) {
    var large = tableWidth > 1200
    var minimum = large ? 200 : 100
    var count = Math.max(natural[1], minimum)
    var purpose = clamp(natural[2], large ? minimum : 150, large ? 300 : 200)
    var entry = Math.max(natural[3], minimum)
    var exit = Math.max(natural[4], minimum)
    var state = Math.max(natural[5], large ? 250 : 200)
    var responsible = tableWidth - count - purpose - entry - exit - state
    return [responsible, count, purpose, entry, exit, state]
}

// The action of a group row: empty (no button) for a group that has left.
function groupActionText(groupStateId) {
    if (groupStateId === 20)
        return ""
    return groupStateId === 0 || groupStateId === 17 ? qsTr("Впустить группу") : qsTr("Выпустить группу")
}

// The group dialog's step button for a state of GuestGroupObject (0 clear … 7 restart exit); realCount says
// whether the turnstile count shows and with which caption, undefined when it keeps what it had.
function groupStep(groupState) {
    switch (groupState) {
    case 0: // GroupClear
    case 6: // GroupRestartEnter
        return { text: qsTr("Запустить группу"), realCountShown: false, realCountCaption: "" }
    case 1: // GroupFill
    case 7: // GroupRestartExit
        return { text: qsTr("Выпустить группу"), realCountShown: false, realCountCaption: "" }
    case 2: // GroupStartEnter
        return { text: qsTr("Группа вошла"), realCountShown: true, realCountCaption: qsTr("Вошли через турникет") }
    case 4: // GroupStartExit
        return { text: qsTr("Группа вышла"), realCountShown: true, realCountCaption: qsTr("Вышли через турникет") }
    default:
        return { text: qsTr("Закрыть окно"), realCountShown: undefined, realCountCaption: undefined }
    }
}

import QtQuick
import QtQuick.Controls
import "varologic.js" as Logic

// The value a choice box stands for, kept apart from the box's list. A reference list is reloaded at any time
// (a reconnect, a page shown, a notification) and need not hold the value at all (a group's purpose that is not
// among the building's purpose groups); the box then keeps showing what it holds, by the name last known or
// given, instead of falling back to its "choose" row. Nothing held shows that first row.
//
// The box needs varoIndexOfValue(); the guard's own choice (activated) becomes the held value.
QtObject {
    id: hold

    property ComboBox box
    // The held id; null when nothing is held.
    property var value: null
    // The name of the held value as its list last showed it.
    property string text: ""
    // The name given with the value (a record's own), for a value the list has never shown.
    property string givenText: ""
    // Shown for a held value that no list and no record named.
    property string unnamedText: qsTr("Указано в записи группы")

    readonly property bool holds: Logic.hasId(value)
    // What the box shows: its row when the list holds the value, else the held value's name.
    readonly property string displayText: {
        if (!box)
            return ""
        if (box.currentIndex >= 0)
            return box.currentText
        if (!holds)
            return ""
        return text !== "" ? text : (givenText !== "" ? givenText : unnamedText)
    }

    // The guard chose a row of the box; changed when it holds another value than before.
    signal chosen(bool changed)

    // Holds an id (or nothing, for null or an empty id) and shows it.
    function hold(id) {
        value = Logic.hasId(id) ? id : null
        text = ""
        apply()
    }

    function plainValue() {
        return holds ? String(value).replace(/[{}]/g, "") : ""
    }

    property bool applyQueued: false
    // Once after the current event, however many changes of the list came in it.
    function queueApply() {
        if (applyQueued)
            return
        applyQueued = true
        Qt.callLater(function () {
            hold.applyQueued = false
            hold.apply()
        })
    }

    function apply() {
        if (!box)
            return
        if (!holds) {
            if (box.count > 0 && box.currentIndex !== 0)
                box.currentIndex = 0
            return
        }
        var index = box.varoIndexOfValue(value)
        if (index > 0) {
            box.currentIndex = index
            text = box.textAt(index)
        } else {
            box.currentIndex = -1
        }
    }

    // The box may choose its first row itself when its list changes; the held value is shown again after it.
    property Connections boxConnections: Connections {
        target: hold.box
        function onCountChanged() { hold.queueApply() }
        function onModelChanged() { hold.queueApply() }
        function onActivated(index) {
            var before = hold.plainValue()
            hold.value = index > 0 ? hold.box.valueAt(index) : null
            hold.text = index > 0 ? hold.box.textAt(index) : ""
            hold.chosen(hold.plainValue() !== before)
        }
    }
    // A list refreshed in place (after a reconnect) moves rows without a reset, and its count may come back to
    // what it was.
    property Connections modelConnections: Connections {
        target: hold.box && hold.box.model && hold.box.model.modelReset !== undefined ? hold.box.model : null
        ignoreUnknownSignals: true
        function onModelReset() { hold.queueApply() }
        function onRowsInserted() { hold.queueApply() }
        function onRowsRemoved() { hold.queueApply() }
        function onRowsMoved() { hold.queueApply() }
        function onDataChanged() { hold.queueApply() }
    }
}

import QtQuick

// Holds a dialog, popup or page that the scene needs only once somebody opens it: nothing of it exists until
// the first call of take() (or until active is set), and from then on the same object stays, keeping what
// the guard left in it.
// Given by its file (source) rather than inline, not even its type is read before then: the type of an
// inline component is compiled with the file that holds it, with every module it imports, while the window
// comes up.
Loader {
    // Property values the object gets as it is made from source (a name, a first value).
    property var initialProperties: ({})

    active: false

    // The object, created now if it did not exist yet.
    function take() {
        if (!active && source.toString() !== "")
            setSource(source, initialProperties)
        active = true
        return item
    }
}

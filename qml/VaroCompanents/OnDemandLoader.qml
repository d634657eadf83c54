import QtQuick

// Holds a dialog, popup or page that the scene needs only once somebody opens it: nothing of it exists until
// the first call of take() (or until active is set), and from then on the same object stays, keeping what
// the guard left in it.
Loader {
    active: false

    // The object, created now if it did not exist yet.
    function take() {
        active = true
        return item
    }
}

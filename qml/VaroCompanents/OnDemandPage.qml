import QtQuick

// A page of the window's page stack that is made the first time it is shown. The page comes into being
// hidden and is shown once complete, so it hears that it came into view, as it does when the guard turns to
// it later; from then on it stays, keeping what the guard left in it.
Item {
    property alias sourceComponent: loader.sourceComponent
    property alias source: loader.source
    property alias initialProperties: loader.initialProperties
    readonly property alias page: loader.item

    function take() {
        return loader.take()
    }

    OnDemandLoader {
        id: loader
        anchors.fill: parent
        visible: status === Loader.Ready
    }
}

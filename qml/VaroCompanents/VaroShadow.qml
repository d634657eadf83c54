import QtQuick

// The shadow of a raised shape, drawn with the scene as a few translucent rounded rectangles: wider and fainter
// ones round it off, and the whole falls a little below the shape. The style's own shadows and DropShadow are
// shader effects, which a window drawn in software does not draw at all (nor the shape they carry).
// It fills its parent; put it before the shape.
Item {
    id: shadow

    // The shape's corner radius.
    property real radius: 0
    // How far below the shape the shadow falls.
    property real drop: 3
    property int steps: 4
    // How much wider each step is than the one inside it.
    property real stepSize: 1
    property real stepOpacity: 0.05
    // Whether the steps exist at all: a shape that never casts a shadow (a flat button, a table cell) does not
    // make them. Showing and hiding a made shadow is cheaper than making it: that is what visible is for.
    property bool isMade: true

    anchors.fill: parent

    Repeater {
        model: shadow.isMade ? shadow.steps : 0

        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * shadow.stepSize

            x: -spread
            y: -spread + shadow.drop
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.radius + spread
            color: Qt.rgba(0, 0, 0, shadow.stepOpacity)
        }
    }
}

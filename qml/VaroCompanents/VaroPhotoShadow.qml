import QtQuick

// The drop shadow of a picture (#80000000, 5 pixels right and down, slightly soft), drawn beforehand as a
// framed image: a blur effect would be drawn anew in every frame, and a window drawn in software draws no
// effect at all. It follows the picture as drawn, which a fitted picture makes smaller than its place.
// Put it before the picture, in the same parent.
BorderImage {
    required property Image picture

    x: picture.x + (picture.width - picture.paintedWidth) / 2 + 5 - 12
    y: picture.y + (picture.height - picture.paintedHeight) / 2 + 5 - 12
    width: picture.paintedWidth + 24
    height: picture.paintedHeight + 24
    visible: picture.visible && picture.status === Image.Ready
    source: "../images/photo_shadow.png"
    border { left: 20; top: 20; right: 20; bottom: 20 }
}

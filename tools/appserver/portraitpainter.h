#pragma once

#include <QByteArray>

// Draws the demo installation's photos: a simple head-and-shoulders portrait whose colours and shapes follow
// from a seed, so that every person keeps the same face across runs without any image files in the tree.
class PortraitPainter
{
public:
    static constexpr int width = 240;
    static constexpr int height = 320;

    // PNG bytes of the portrait for `seed`.
    static QByteArray portraitPng(quint32 seed, bool female);
};

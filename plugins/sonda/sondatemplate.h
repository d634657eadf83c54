#pragma once

#include <QByteArray>
#include <QVector>

// A "sonda" fingerprint template: the minutiae (ridge endings and forks) found in one image, with the coarse
// map of where the image showed finger at all, so that a comparison counts only minutiae that both images
// could have shown.
//
// Byte form (little endian): "SND1", uint16 image width, uint16 height, uint8 mask block size, uint8 quality,
// uint16 minutia count, then per minutia int16 x, int16 y, uint8 angle (ridge direction in 1/256 of a half
// turn), uint8 type (1 ending, 2 fork); then the mask, one bit per block, row by row.
class SondaTemplate
{
public:
    struct Minutia
    {
        float x = 0;
        float y = 0;
        float angle = 0; // ridge direction, radians in [0, pi)
        int type = 0;
    };

    int width = 0;
    int height = 0;
    int blockSize = 16;
    int quality = 0;
    QVector<Minutia> minutiae;
    QVector<bool> mask; // (width / blockSize) x (height / blockSize), row by row

    int maskColumns() const { return blockSize > 0 ? width / blockSize : 0; }
    int maskRows() const { return blockSize > 0 ? height / blockSize : 0; }
    // True when (x, y) lies in a block that showed finger.
    bool covers(double x, double y) const;

    QByteArray toBytes() const;
    // False for bytes that are not a whole template of this form.
    static bool fromBytes(const QByteArray& bytes, SondaTemplate* result);
};

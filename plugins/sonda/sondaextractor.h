#pragma once

#include "sondatemplate.h"

#include <QImage>
#include <QString>

// Finds the minutiae of a fingerprint image and rates the image.
//
// The image is first brought to 500 dpi by the resolution it states (readers of other resolutions; files
// without one are taken as 500 dpi), then normalised block by block, the finger area is told from the
// background by the spread of grey values, the ridge direction comes from the smoothed gradient structure
// tensor and the ridge period from profiles across the ridges. An oriented Gabor filter at that period cleans
// the ridges, the result is binarised and thinned, and skeleton points with one or three neighbouring
// branches are the minutiae. Points close to the edge of the finger area and pairs closer than a ridge apart
// (spurs, bridges, breaks) are dropped.
//
// Quality (0..100) multiplies four ratings taken from the image itself: contrast (grey-value spread on the
// finger), ridge clarity (how consistently the ridges run in one direction), sharpness (how steep the
// ridge edges are compared with their height) and the share of the image covered by finger.
class SondaExtractor
{
public:
    struct Rating
    {
        double contrast = 0;
        double clarity = 0;
        double sharpness = 0;
        double area = 0;
        int quality = 0;
    };

    // False with a reason when the image cannot be read or shows no finger.
    static bool extract(const QImage& image, SondaTemplate* result, Rating* rating, QString* reason);
};

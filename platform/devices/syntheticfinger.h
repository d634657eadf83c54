#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Synthetic fingerprint images for the demo installation, the device simulator and the tests.
//
// A name ("guard1-right-thumb") stands for one finger: the name seeds a master ridge pattern (a loop, whorl
// or arch orientation field filled by repeated oriented Gabor filtering of noise, so that ridge endings and
// forks fall where the noise put them). Each take of a finger renders the master as a reader would see it
// that time: turned and shifted a little, slightly stretched, pressed harder or lighter, with sensor noise.
// Different takes of one name are therefore the same finger; different names are different fingers. The same
// name and take always give the same bytes.
class SyntheticFinger
{
public:
    static constexpr int width = 256;
    static constexpr int height = 320;

    struct Options
    {
        Options()
            : blurRadius(0.0)
            , contrast(1.0)
        {}
        // Gaussian blur radius in pixels applied to the finished image (a smeared or moving finger).
        double blurRadius;
        // Ridge darkness: 1 is a clear print, towards 0 the ridges fade into the background (a dry finger).
        double contrast;
    };

    static QImage image(const QString& name, int take = 0, const Options& options = Options());
    // The image as a BMP file's bytes, the form the device service delivers.
    static QByteArray bmp(const QString& name, int take = 0, const Options& options = Options());
    static quint64 seedOf(const QString& name);
};

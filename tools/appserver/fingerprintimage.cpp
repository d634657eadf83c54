/*
 * Draws a ridge pattern from a handful of seeded parameters: each pixel gets a phase from its
 * position, and a cosine turns the phase into grey.
 */
#include "fingerprintimage.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QtMath>

QByteArray FingerprintImage::png(quint32 seed)
{
    QRandomGenerator random(seed);
    // The order of these draws is part of the result: moving or adding one changes the image of a
    // given seed. The core lies 40 to 60 percent across, so x runs from 102.4 up to 153.6 for a
    // width of 256.
    const double coreX = width * (0.4 + random.bounded(0.2));
    const double coreY = height * (0.4 + random.bounded(0.2));
    const double period = 7.0 + random.bounded(3.0);
    const double twist = random.bounded(0.8) - 0.4;
    const int pattern = random.bounded(3);

    QImage image(width, height, QImage::Format_Grayscale8);
    const double rx = width * 0.46;
    const double ry = height * 0.47;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double ex = (x - width / 2.0) / rx;
            const double ey = (y - height / 2.0) / ry;
            // Pixels outside the ellipse stay white.
            if (ex * ex + ey * ey > 1.0) {
                line[x] = 255;
                continue;
            }
            const double dx = x - coreX;
            const double dy = y - coreY;
            double phase = 0;
            switch (pattern) {
            case 0: // whorl
                phase = qSqrt(dx * dx + dy * dy) + twist * 12 * qAtan2(dy, dx);
                break;
            case 1: // loop
                phase = qSqrt(dx * dx + dy * dy * 0.6) + (dy > 0 ? dx * twist : 0);
                break;
            default: // arch
                phase = dy + 18 * qExp(-(dx * dx) / 3000.0) * (1 + twist);
                break;
            }
            // One period of phase makes one ridge and valley. Phase 0 gives ridge 1 and grey 240,
            // half a period gives 0 and grey 40, so the print stays darker than the background.
            const double ridge = 0.5 + 0.5 * qCos(2 * M_PI * phase / period);
            line[x] = uchar(40 + 200 * ridge);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

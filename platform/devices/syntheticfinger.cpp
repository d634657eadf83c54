/*
 * Draws fingerprint images from a name and a take number. The name is hashed to a seed, from which
 * buildMaster() grows a ridge pattern: orientationField() gives the direction at each pixel, and
 * repeated filtering of noise along it forms the ridges. masterFor() caches the result, shared by
 * all takes of the name. image() then seeds a second generator from name and take, draws a pose,
 * samples the master through it, and adds noise and blur. Both generators are consumed in
 * sequence, so adding or moving a draw changes what comes after it.
 */
#include "syntheticfinger.h"

#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

// The master is larger than an image so that a turned and shifted take still finds ridges everywhere.
constexpr int masterWidth = 336;
constexpr int masterHeight = 416;
// Orientations are rounded to steps of 180 / 16 = 11.25 degrees, with one kernel of 13 by 13
// pixels for each.
constexpr int orientationBins = 16;
constexpr int kernelRadius = 6;
constexpr double pi = 3.14159265358979323846;

struct Master
{
    std::vector<float> ridge; // -1 valley .. +1 ridge
};

double uniform(QRandomGenerator& random, double low, double high)
{
    return low + (high - low) * random.generateDouble();
}

double gaussian(QRandomGenerator& random)
{
    // Box-Muller; generateDouble() is in [0, 1), so 1 - u is never 0.
    const double u = 1.0 - random.generateDouble();
    const double v = random.generateDouble();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * v);
}

// Ridge orientation at every pixel of the master, from the positions of cores and deltas (zero-pole model).
std::vector<float> orientationField(QRandomGenerator& random)
{
    std::vector<float> field(size_t(masterWidth) * masterHeight);
    const double cx = masterWidth * uniform(random, 0.42, 0.58);
    const double cy = masterHeight * uniform(random, 0.36, 0.50);
    std::vector<std::complex<double>> cores;
    std::vector<std::complex<double>> deltas;
    // Of ten equally likely values, 0 to 3 give a loop, 4 to 6 a whorl, 7 and 8 a plain arch and 9
    // a tented arch. An even loop value puts the delta to the right of the core, an odd one to the
    // left.
    const int pattern = random.bounded(10);
    double base = uniform(random, -0.15, 0.15);
    bool arch = false;
    double archHeight = 0;
    double archWidth = 0;
    if (pattern < 4) { // loop opening left or right
        const double side = (pattern % 2 == 0) ? 1.0 : -1.0;
        cores.emplace_back(cx, cy);
        deltas.emplace_back(cx + side * uniform(random, 60, 95), cy + uniform(random, 80, 120));
    } else if (pattern < 7) { // whorl
        const double gap = uniform(random, 12, 28);
        cores.emplace_back(cx - uniform(random, -6, 6), cy - gap / 2);
        cores.emplace_back(cx + uniform(random, -6, 6), cy + gap / 2);
        deltas.emplace_back(cx - uniform(random, 80, 110), cy + uniform(random, 85, 120));
        deltas.emplace_back(cx + uniform(random, 80, 110), cy + uniform(random, 85, 120));
    } else if (pattern < 9) { // plain arch
        arch = true;
        archHeight = uniform(random, 25, 60);
        archWidth = uniform(random, 60, 110);
    } else { // tented arch
        cores.emplace_back(cx, cy);
        deltas.emplace_back(cx + uniform(random, -8, 8), cy + uniform(random, 45, 65));
    }
    for (int y = 0; y < masterHeight; ++y) {
        for (int x = 0; x < masterWidth; ++x) {
            double theta = base;
            if (arch) {
                const double dx = x - cx;
                // Derivative of the bump archHeight * exp(-dx² / archWidth²): zero at the centre,
                // steepest at dx = archWidth / √2. With height and width both 60 that is a slope
                // of about 0.86, or 41 degrees. It is negated below because y grows downwards.
                const double slope = archHeight * (-2.0 * dx / (archWidth * archWidth)) *
                                     std::exp(-(dx * dx) / (archWidth * archWidth));
                // The bump flattens out towards the finger tip and the crease.
                const double fade = std::exp(-std::pow((y - cy) / (masterHeight * 0.45), 2));
                theta += std::atan(-slope * fade);
            } else {
                // arg() jumps by 2π across its cut. Halved, the jump is π, which is the same ridge
                // orientation, so no seam shows; with any factor that is not a multiple of one
                // half it would.
                const std::complex<double> z(x, y);
                for (const auto& d : deltas)
                    theta += 0.5 * std::arg(z - d);
                for (const auto& c : cores)
                    theta -= 0.5 * std::arg(z - c);
            }
            field[size_t(y) * masterWidth + x] = float(theta);
        }
    }
    return field;
}

std::shared_ptr<const Master> buildMaster(quint64 seed)
{
    // The generator takes a 32-bit seed here, so both halves of the hash are folded into it.
    QRandomGenerator random(quint32(seed) ^ quint32(seed >> 32));
    const std::vector<float> theta = orientationField(random);
    const double period = uniform(random, 8.0, 9.5);
    const double sigma = period * 0.45;

    // One Gabor kernel per orientation bin: a cosine across the ridges under a Gaussian envelope.
    const int side = 2 * kernelRadius + 1;
    std::vector<std::vector<float>> kernels(orientationBins, std::vector<float>(size_t(side) * side));
    for (int b = 0; b < orientationBins; ++b) {
        const double angle = pi * b / orientationBins;
        // Unit normal to the ridge direction. At angle 0 the ridges run horizontally and the
        // cosine varies with ky alone.
        const double nx = -std::sin(angle);
        const double ny = std::cos(angle);
        double sum = 0;
        for (int ky = -kernelRadius; ky <= kernelRadius; ++ky) {
            for (int kx = -kernelRadius; kx <= kernelRadius; ++kx) {
                const double across = kx * nx + ky * ny;
                const double value =
                    std::exp(-(kx * kx + ky * ky) / (2 * sigma * sigma)) * std::cos(2 * pi * across / period);
                kernels[b][size_t(ky + kernelRadius) * side + kx + kernelRadius] = float(value);
                sum += std::abs(value);
            }
        }
        // Scales the absolute weights to a sum of 6. This gain, with the clamp to -1..1 in the
        // filter loop, makes faint ridges grow to full contrast over the passes; with a sum of 1
        // or less no pass could exceed the strongest value of the one before.
        for (float& v : kernels[b])
            v = float(v / sum * 6.0);
    }
    std::vector<int> bin(theta.size());
    for (size_t i = 0; i < theta.size(); ++i) {
        double t = std::fmod(double(theta[i]), pi);
        if (t < 0)
            t += pi;
        // Angles just below π round up to bin 16, which the modulo turns into bin 0, the same
        // direction: 3.1 / π * 16 = 15.8 gives 16, then 0.
        bin[i] = int(std::lround(t / pi * orientationBins)) % orientationBins;
    }

    auto master = std::make_shared<Master>();
    // Zero borders of kernel width spare the inner loop any bounds checks; the master's edge is never shown.
    const int stride = masterWidth + 2 * kernelRadius;
    const int paddedHeight = masterHeight + 2 * kernelRadius;
    std::vector<float> padded(size_t(stride) * paddedHeight, 0.0f);
    for (int y = 0; y < masterHeight; ++y)
        for (int x = 0; x < masterWidth; ++x)
            padded[size_t(y + kernelRadius) * stride + x + kernelRadius] = float(uniform(random, -1.0, 1.0));
    // Each pass reads only padded and writes only next, so the pixel order does not matter. The
    // border of next is never written and stays zero, which keeps the border valid after every
    // swap.
    std::vector<float> next(padded.size(), 0.0f);
    for (int iteration = 0; iteration < 6; ++iteration) {
        for (int y = 0; y < masterHeight; ++y) {
            for (int x = 0; x < masterWidth; ++x) {
                const float* k = kernels[bin[size_t(y) * masterWidth + x]].data();
                // Pixel (x, y) lies at (x + 6, y + 6) in the padded array, so this unshifted
                // position is the top left corner of its 13 by 13 window.
                const float* window = padded.data() + size_t(y) * stride + x;
                float sum = 0;
                for (int ky = 0; ky < side; ++ky) {
                    const float* row = window + size_t(ky) * stride;
                    const float* krow = k + size_t(ky) * side;
                    for (int kx = 0; kx < side; ++kx)
                        sum += krow[kx] * row[kx];
                }
                next[size_t(y + kernelRadius) * stride + x + kernelRadius] = std::clamp(sum, -1.0f, 1.0f);
            }
        }
        padded.swap(next);
    }
    std::vector<float> current(size_t(masterWidth) * masterHeight);
    for (int y = 0; y < masterHeight; ++y)
        for (int x = 0; x < masterWidth; ++x)
            current[size_t(y) * masterWidth + x] =
                padded[size_t(y + kernelRadius) * stride + x + kernelRadius];
    master->ridge = std::move(current);
    return master;
}

// Building takes about 142 million multiply-adds, hence the cache of 32 masters, some 17 MiB when
// full. The lock is released while building, so other names are not held up; two threads may then
// build the same seed, and the later insert replaces the earlier entry. The cache owns and may
// evict its entries, so callers get a copy of the shared pointer, made under the lock, which keeps
// their master alive.
std::shared_ptr<const Master> masterFor(quint64 seed)
{
    static QMutex mutex;
    static QCache<quint64, std::shared_ptr<const Master>> cache(32);
    {
        QMutexLocker locker(&mutex);
        if (auto* hit = cache.object(seed))
            return *hit;
    }
    auto master = buildMaster(seed);
    QMutexLocker locker(&mutex);
    cache.insert(seed, new std::shared_ptr<const Master>(master));
    return master;
}

float sampleMaster(const Master& master, double x, double y)
{
    // The upper limits, 334.999 and 414.999, keep the right and lower neighbours, x0 + 1 and y0 +
    // 1, inside the array. The four pixels are weighted by closeness: x = 10.25 takes 0.75 of
    // column 10 and 0.25 of column 11.
    x = std::clamp(x, 0.0, double(masterWidth - 1.001));
    y = std::clamp(y, 0.0, double(masterHeight - 1.001));
    const int x0 = int(x);
    const int y0 = int(y);
    const double fx = x - x0;
    const double fy = y - y0;
    const float* r = master.ridge.data();
    const size_t i = size_t(y0) * masterWidth + x0;
    return float((1 - fy) * ((1 - fx) * r[i] + fx * r[i + 1]) +
                 fy * ((1 - fx) * r[i + masterWidth] + fx * r[i + masterWidth + 1]));
}

// The radius is the standard deviation; weights reach three times as far, so 1.5 gives r = 5 and
// 11 weights. They are normalised to keep the brightness. Rows are blurred into tmp, then columns
// back into pixels, which equals a square kernel at 22 samples per pixel instead of 121. Clamped
// indices repeat the edge pixels, so the border does not darken.
void gaussianBlur(std::vector<float>& pixels, int w, int h, double radius)
{
    if (radius <= 0.0)
        return;
    const int r = int(std::ceil(radius * 3));
    std::vector<float> kernel(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) {
        kernel[size_t(i + r)] = float(std::exp(-(i * i) / (2 * radius * radius)));
        sum += kernel[size_t(i + r)];
    }
    for (float& k : kernel)
        k = float(k / sum);
    std::vector<float> tmp(pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i)
                s += kernel[size_t(i + r)] * pixels[size_t(y) * w + std::clamp(x + i, 0, w - 1)];
            tmp[size_t(y) * w + x] = float(s);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -r; i <= r; ++i)
                s += kernel[size_t(i + r)] * tmp[size_t(std::clamp(y + i, 0, h - 1)) * w + x];
            pixels[size_t(y) * w + x] = float(s);
        }
}

} // namespace

quint64 SyntheticFinger::seedOf(const QString& name)
{
    // The first 8 bytes of the digest, read in a fixed byte order, give the same seed in every
    // process and on every machine.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    return qFromLittleEndian<quint64>(digest.constData());
}

QImage SyntheticFinger::image(const QString& name, int take, const Options& options)
{
    const quint64 seed = seedOf(name);
    const std::shared_ptr<const Master> master = masterFor(seed);
    const quint64 takeSeed = seedOf(name + QStringLiteral("#take") + QString::number(take));
    QRandomGenerator random(quint32(takeSeed) ^ quint32(takeSeed >> 32));

    // Pose of this take: the finger lands a little turned and shifted, and the skin stretches a little.
    const double angle = uniform(random, -8.0, 8.0) * pi / 180.0;
    const double shiftX = uniform(random, -10.0, 10.0);
    const double shiftY = uniform(random, -10.0, 10.0);
    const double stretchAmplitude = uniform(random, 0.5, 2.0);
    const double stretchPhaseX = uniform(random, 0, 2 * pi);
    const double stretchPhaseY = uniform(random, 0, 2 * pi);
    const double pressure = uniform(random, -0.18, 0.18);
    const double maskX = width / 2.0 + uniform(random, -6, 6);
    const double maskY = height / 2.0 + uniform(random, -6, 6);
    const double maskRx = width * uniform(random, 0.40, 0.46);
    const double maskRy = height * uniform(random, 0.42, 0.47);
    const double background = uniform(random, 232, 246);
    const double contrast = std::clamp(options.contrast, 0.0, 1.0);

    const double cosA = std::cos(angle);
    const double sinA = std::sin(angle);
    std::vector<float> pixels(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double ex = (x - maskX) / maskRx;
            const double ey = (y - maskY) / maskRy;
            const double edge = std::sqrt(ex * ex + ey * ey);
            // edge is 0 at the centre of the contact ellipse and 1 on its outline. Contact is full
            // up to 11/12 of the way out and then fades: edge 0.95 gives 0.6.
            double contact = std::clamp((1.0 - edge) * 12.0, 0.0, 1.0);
            double value = background;
            if (contact > 0) {
                const double cx = x - width / 2.0;
                const double cy = y - height / 2.0;
                // Turns about the image centre and lands around the master's centre. At 8 degrees
                // with full shift and stretch a corner gets about 161 pixels across and 188 down,
                // within the master's 168 and 208; a wider pose needs a larger master.
                double mx = cosA * cx - sinA * cy + masterWidth / 2.0 + shiftX;
                double my = sinA * cx + cosA * cy + masterHeight / 2.0 + shiftY;
                mx += stretchAmplitude * std::sin(my / 70.0 + stretchPhaseX);
                my += stretchAmplitude * std::sin(mx / 80.0 + stretchPhaseY);
                const double ridge = sampleMaster(*master, mx, my);
                // Pressure moves the threshold between ridge and valley: a ridge value of 0 gives
                // ink 0.5 at no pressure and 0.66 at 0.18, so ridges widen. Full ink darkens a
                // background of 240 to 35.
                const double ink = std::clamp((ridge + pressure) * 0.9 + 0.5, 0.0, 1.0);
                value = background - contact * contrast * 205.0 * ink;
            }
            // Drawn for every pixel, outside the contact area too, so contrast and blur do not
            // shift the sequence: one take keeps its pose and noise under different options.
            value += gaussian(random) * 6.0;
            pixels[size_t(y) * width + x] = float(value);
        }
    }
    gaussianBlur(pixels, width, height, options.blurRadius);

    QImage result(width, height, QImage::Format_Grayscale8);
    // 500 dpi like a fingerprint sensor; fixed, so that the bytes do not depend on the screen of the process.
    result.setDotsPerMeterX(19685);
    result.setDotsPerMeterY(19685);
    for (int y = 0; y < height; ++y) {
        uchar* line = result.scanLine(y);
        // Noise can push a bright background past 255; without the clamp 264 would wrap to a dark
        // 8.
        for (int x = 0; x < width; ++x)
            line[x] = uchar(std::clamp(std::lround(pixels[size_t(y) * width + x]), 0L, 255L));
    }
    return result;
}

QByteArray SyntheticFinger::bmp(const QString& name, int take, const Options& options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image(name, take, options).save(&buffer, "BMP");
    return bytes;
}

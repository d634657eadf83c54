/*
 * Reduces a fingerprint picture to a list of skeleton points with position, ridge direction and
 * type, plus a block mask and a quality figure. The helpers work on float planes and keep nothing
 * between calls; thin is the one that edits its argument. In extract the block mask comes first,
 * because the direction average, the period search, the filter and the point search all consult
 * it. Direction and period then choose the filter, whose sign gives the binary image that is
 * thinned and searched. The rating fills up along the way, while the template is handed over only
 * on success.
 */
#include "sondaextractor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
// Side of a mask block in pixels. Only whole blocks count, so a strip of up to 15 pixels at the
// right and bottom edge never belongs to the finger.
constexpr int blockSize = 16;
constexpr int orientationBins = 16;
constexpr int maxMinutiae = 80;

struct Plane
{
    int w = 0;
    int h = 0;
    std::vector<float> v;

    Plane(int width = 0, int height = 0, float fill = 0.0f)
        : w(width)
        , h(height)
        , v(size_t(width) * size_t(height), fill)
    {}
    // Rows lie one after another and nothing is checked here, so callers keep x and y inside the
    // plane.
    float& at(int x, int y) { return v[size_t(y) * w + x]; }
    float at(int x, int y) const { return v[size_t(y) * w + x]; }
    // Repeats the edge pixel for coordinates outside, which lets filters run up to the border. The
    // plane must have at least one pixel, or the clamp range would be inverted.
    float clamped(int x, int y) const { return at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); }
};

// Mean over a (2r+1) square around each pixel, from an integral image.
Plane boxMean(const Plane& src, int r)
{
    const int w = src.w;
    const int h = src.h;
    // One extra row and column of zeros let windows touching the top or left edge use the same
    // formula. Doubles are needed: squared grey values summed over a 2048 x 2048 image reach about
    // 2.7e11, beyond what a float holds exactly.
    std::vector<double> integral(size_t(w + 1) * (h + 1), 0.0);
    for (int y = 0; y < h; ++y) {
        double row = 0;
        for (int x = 0; x < w; ++x) {
            row += src.at(x, y);
            integral[size_t(y + 1) * (w + 1) + x + 1] = integral[size_t(y) * (w + 1) + x + 1] + row;
        }
    }
    Plane out(w, h);
    for (int y = 0; y < h; ++y) {
        // The window is cut at the border and the sum divided by the pixels really inside it: with
        // r = 8 a corner averages 81 pixels instead of 289.
        const int y0 = std::max(0, y - r);
        const int y1 = std::min(h, y + r + 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - r);
            const int x1 = std::min(w, x + r + 1);
            const double sum = integral[size_t(y1) * (w + 1) + x1] - integral[size_t(y0) * (w + 1) + x1] -
                               integral[size_t(y1) * (w + 1) + x0] + integral[size_t(y0) * (w + 1) + x0];
            out.at(x, y) = float(sum / double((x1 - x0) * (y1 - y0)));
        }
    }
    return out;
}

// Blurs rows into a temporary plane, then its columns. At sigma 1 that costs 7 + 7 reads per pixel
// instead of the 49 of a square kernel.
Plane gaussianBlur(const Plane& src, double sigma)
{
    const int r = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) {
        kernel[size_t(i + r)] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        sum += kernel[size_t(i + r)];
    }
    // The tails are cut at three sigma, so the weights are scaled back to a sum of one; otherwise
    // the blur would change the overall brightness.
    for (float& k : kernel)
        k = float(k / sum);
    Plane tmp(src.w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            float s = 0;
            for (int i = -r; i <= r; ++i)
                s += kernel[size_t(i + r)] * src.clamped(x + i, y);
            tmp.at(x, y) = s;
        }
    Plane out(src.w, src.h);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            float s = 0;
            for (int i = -r; i <= r; ++i)
                s += kernel[size_t(i + r)] * tmp.clamped(x, y + i);
            out.at(x, y) = s;
        }
    return out;
}

// Takes a copy because nth_element reorders the values. The rank is rounded to the nearest element
// without interpolation: ten values at 0.9 give index 8, and the median of four is the upper
// middle one.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + long(index), values.end());
    return values[index];
}

float bilinear(const Plane& p, double x, double y)
{
    // Stopping just short of the last pixel keeps x0 + 1 valid: at width 100, x ends at 98.999 and
    // reads columns 98 and 99. The plane must be at least two pixels wide and high.
    x = std::clamp(x, 0.0, double(p.w) - 1.001);
    y = std::clamp(y, 0.0, double(p.h) - 1.001);
    const int x0 = int(x);
    const int y0 = int(y);
    const double fx = x - x0;
    const double fy = y - y0;
    return float((1 - fy) * ((1 - fx) * p.at(x0, y0) + fx * p.at(x0 + 1, y0)) +
                 fy * ((1 - fx) * p.at(x0, y0 + 1) + fx * p.at(x0 + 1, y0 + 1)));
}

// Zhang-Suen thinning of a 0/1 image in place.
void thin(std::vector<quint8>& img, int w, int h)
{
    // Pixels are collected during a pass and cleared after it, so that every decision sees the
    // same image. Clearing at once would let one scan eat through a ridge from one side.
    std::vector<size_t> remove;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            remove.clear();
            for (int y = 1; y < h - 1; ++y) {
                for (int x = 1; x < w - 1; ++x) {
                    const size_t i = size_t(y) * w + x;
                    if (!img[i])
                        continue;
                    // The neighbours run clockwise from the pixel above. The loops leave out the
                    // outermost rows and columns, so all eight exist.
                    const int p2 = img[i - w], p3 = img[i - w + 1], p4 = img[i + 1], p5 = img[i + w + 1];
                    const int p6 = img[i + w], p7 = img[i + w - 1], p8 = img[i - 1], p9 = img[i - w - 1];
                    const int b = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
                    // Fewer than two neighbours is a line end or a lone dot, which must survive;
                    // more than six is the inside of a thick ridge.
                    if (b < 2 || b > 6)
                        continue;
                    // Counts the steps from 0 to 1 around the ring. One step means the neighbours
                    // form a single run, so removal cannot split the line; a pixel with neighbours
                    // only above and below gives 2 and stays.
                    const int a = (!p2 && p3) + (!p3 && p4) + (!p4 && p5) + (!p5 && p6) + (!p6 && p7) +
                                  (!p7 && p8) + (!p8 && p9) + (!p9 && p2);
                    if (a != 1)
                        continue;
                    // The first pass peels the lower and right sides, the second the upper and
                    // left ones, so the skeleton stays near the middle of the ridge.
                    if (pass == 0 ? (p2 * p4 * p6 == 0 && p4 * p6 * p8 == 0)
                                  : (p2 * p4 * p8 == 0 && p2 * p6 * p8 == 0))
                        remove.push_back(i);
                }
            }
            for (size_t i : remove)
                img[i] = 0;
            if (!remove.empty())
                changed = true;
        }
    }
}

// Minutiae are placed and compared in pixels, so every image is brought to the 500 dpi of common readers
// first. A resolution outside 250..1500 dpi is taken as not stated (Qt reads 96 dpi from files without
// one), and such images as 500 dpi already.
QImage atWorkingResolution(const QImage& image)
{
    constexpr double working = 500.0 / 0.0254;
    auto factor = [&](int dotsPerMeter) {
        const double dpi = dotsPerMeter * 0.0254;
        // Each axis gets its own factor, so pixels that are not square are corrected too. An image
        // stated as 1000 dpi gives 0.5.
        return dpi < 250 || dpi > 1500 ? 1.0 : working / dotsPerMeter;
    };
    const double fx = factor(image.dotsPerMeterX());
    const double fy = factor(image.dotsPerMeterY());
    // Within three percent the image is left alone, which spares it the softening of a resample.
    if (std::abs(fx - 1.0) < 0.03 && std::abs(fy - 1.0) < 0.03)
        return image;
    QImage result = image.scaled(qRound(image.width() * fx), qRound(image.height() * fy),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDotsPerMeterX(qRound(working));
    result.setDotsPerMeterY(qRound(working));
    return result;
}

} // namespace

// The rating pointer may be null; result and reason must be valid, as the first is written on
// success and the second on failure. The rating is reset at the start, so a failed call leaves no
// values from an earlier one.
bool SondaExtractor::extract(const QImage& source, SondaTemplate* result, Rating* rating, QString* reason)
{
    Rating localRating;
    if (!rating)
        rating = &localRating;
    *rating = Rating();
    if (source.isNull()) {
        *reason = QStringLiteral("not a readable image");
        return false;
    }
    // Bounded before scaling so that a huge picture costs nothing.
    const QImage scaled =
        source.width() > 4096 || source.height() > 4096 ? source : atWorkingResolution(source);
    // The limits hold for the scaled size: 1500 pixels at 300 dpi become 2500 and are refused.
    // Pictures above 4096 skip the scaling and are refused here as well.
    if (scaled.width() < 96 || scaled.height() < 96 || scaled.width() > 2048 || scaled.height() > 2048) {
        *reason = QStringLiteral("image size %1x%2 (at 500 dpi) is outside 96..2048 pixels")
                      .arg(scaled.width())
                      .arg(scaled.height());
        return false;
    }
    const QImage gray = scaled.convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width();
    const int h = gray.height();

    // Ridges are dark on the sensor; work with them as the bright, positive part.
    Plane value(w, h);
    for (int y = 0; y < h; ++y) {
        // Fetched row by row because QImage pads its lines, so the rows need not follow each other
        // without gaps.
        const uchar* line = gray.constScanLine(y);
        for (int x = 0; x < w; ++x)
            value.at(x, y) = 255.0f - line[x];
    }
    // Only the gradients use the blurred plane. The block spread and the normalisation below read
    // the unblurred values.
    const Plane smooth = gaussianBlur(value, 1.0);

    Plane gx(w, h), gy(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The weights add up to 4 over a distance of 2 pixels, so dividing by 8 gives grey
            // levels per pixel: a ramp rising 10 per pixel yields 10.
            gx.at(x, y) =
                (smooth.clamped(x + 1, y - 1) + 2 * smooth.clamped(x + 1, y) + smooth.clamped(x + 1, y + 1) -
                 smooth.clamped(x - 1, y - 1) - 2 * smooth.clamped(x - 1, y) - smooth.clamped(x - 1, y + 1)) /
                8.0f;
            gy.at(x, y) =
                (smooth.clamped(x - 1, y + 1) + 2 * smooth.clamped(x, y + 1) + smooth.clamped(x + 1, y + 1) -
                 smooth.clamped(x - 1, y - 1) - 2 * smooth.clamped(x, y - 1) - smooth.clamped(x + 1, y - 1)) /
                8.0f;
        }

    // Finger area: blocks whose grey values spread clearly more than the background's.
    const int columns = w / blockSize;
    const int rows = h / blockSize;
    std::vector<double> blockStd(size_t(columns) * rows, 0.0);
    std::vector<double> blockGrad(size_t(columns) * rows, 0.0);
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx) {
            double sum = 0, sum2 = 0, grad = 0;
            for (int y = by * blockSize; y < (by + 1) * blockSize; ++y)
                for (int x = bx * blockSize; x < (bx + 1) * blockSize; ++x) {
                    const double v = value.at(x, y);
                    sum += v;
                    sum2 += v * v;
                    grad += std::hypot(gx.at(x, y), gy.at(x, y));
                }
            const double n = blockSize * blockSize;
            const double mean = sum / n;
            // Rounding can push the variance of a flat block slightly below zero, which would make
            // the root NaN.
            blockStd[size_t(by) * columns + bx] = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
            blockGrad[size_t(by) * columns + bx] = grad / n;
        }
    const double p10 = percentile(blockStd, 0.10);
    const double p90 = percentile(blockStd, 0.90);
    // With p10 = 4 and p90 = 40 the limit is 14, between background and finger. If the finger
    // fills the picture, say 30 and 40, the first term would be 48 and reject everything; the cap
    // at 0.6 of p90 brings it to 24. The floor of 3 keeps a blank picture from passing on noise.
    const double threshold = std::max(3.0, std::min(std::max(p10 * 1.6, p90 * 0.35), p90 * 0.6));
    std::vector<bool> raw(blockStd.size());
    for (size_t i = 0; i < blockStd.size(); ++i)
        raw[i] = blockStd[i] > threshold;
    // Majority over the 3x3 neighbourhood removes specks and fills pinholes.
    std::vector<bool> mask(raw.size());
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx) {
            int votes = 0, total = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = bx + dx, y = by + dy;
                    if (x < 0 || y < 0 || x >= columns || y >= rows)
                        continue;
                    ++total;
                    votes += raw[size_t(y) * columns + x] ? 1 : 0;
                }
            // Near the edge only existing neighbours vote, so a corner block needs 3 of 4. A tie
            // counts as background.
            mask[size_t(by) * columns + bx] = votes * 2 > total;
        }
    int foreground = 0;
    double stdSum = 0, gradSum = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i])
            continue;
        ++foreground;
        stdSum += blockStd[i];
        gradSum += blockGrad[i];
    }
    // Set before the check below, so the caller learns the finger share even when the image is
    // refused.
    rating->area = mask.empty() ? 0.0 : double(foreground) / double(mask.size());
    // Also keeps the divisions by the foreground count away from zero.
    if (foreground < 6) {
        *reason = QStringLiteral("no finger area found");
        return false;
    }
    const double fgStd = stdSum / foreground;
    const double fgGrad = gradSum / foreground;
    auto inFinger = [&](int x, int y) {
        const int bx = x / blockSize, by = y / blockSize;
        return bx < columns && by < rows && mask[size_t(by) * columns + bx];
    };

    // Ridge direction and its consistency from the smoothed structure tensor.
    Plane gxx(w, h), gyy(w, h), gxy(w, h);
    // Gradients on the two flanks of a ridge point opposite ways and would cancel in an average.
    // Their products do not, so these are averaged instead.
    for (size_t i = 0; i < gx.v.size(); ++i) {
        gxx.v[i] = gx.v[i] * gx.v[i];
        gyy.v[i] = gy.v[i] * gy.v[i];
        gxy.v[i] = gx.v[i] * gy.v[i];
    }
    const Plane sxx = boxMean(gxx, 8), syy = boxMean(gyy, 8), sxy = boxMean(gxy, 8);
    Plane theta(w, h), coherence(w, h);
    double coherenceSum = 0;
    int coherenceCount = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double a = sxx.at(x, y), b = syy.at(x, y), c = sxy.at(x, y);
            // Half the angle is the main gradient direction, and the quarter turn makes it run
            // along the ridge. Upright ridges have gradients along x only, so a > 0 and b = c = 0
            // give pi / 2. The result lies in 0..pi, and pi is folded to 0 as the same direction.
            double t = 0.5 * std::atan2(2 * c, a - b) + pi / 2;
            if (t >= pi)
                t -= pi;
            theta.at(x, y) = float(t);
            // Runs from 0, when no direction prevails, to 1, when all gradients lie on one line.
            // The small addend makes flat areas 0 instead of dividing by zero.
            const double coh = std::sqrt((a - b) * (a - b) + 4 * c * c) / (a + b + 1e-6);
            coherence.at(x, y) = float(coh);
            if (inFinger(x, y) && (x % 4 == 0) && (y % 4 == 0)) {
                coherenceSum += coh;
                ++coherenceCount;
            }
        }
    const double meanCoherence = coherenceCount ? coherenceSum / coherenceCount : 0.0;

    // Local normalisation so that one filter fits light and dark parts alike.
    Plane sq(w, h);
    for (size_t i = 0; i < value.v.size(); ++i)
        sq.v[i] = value.v[i] * value.v[i];
    const Plane localMean = boxMean(value, 8);
    const Plane localSq = boxMean(sq, 8);
    Plane normalised(w, h);
    for (size_t i = 0; i < value.v.size(); ++i) {
        const double sd =
            std::sqrt(std::max(0.0, double(localSq.v[i]) - double(localMean.v[i]) * localMean.v[i]));
        // The added 2 keeps faint noise small: a deviation of 1 with spread 1 becomes 0.33, while
        // 40 with spread 40 becomes 0.95. The clamp stops single extreme pixels from dominating
        // the filter sum.
        normalised.v[i] = float(std::clamp((value.v[i] - localMean.v[i]) / (sd + 2.0), -3.0, 3.0));
    }

    // Ridge period: sign changes along profiles across the ridges, the median over the finger.
    std::vector<double> periods;
    // A profile reaches 16 pixels to either side, so the margin of 24 keeps it inside the image.
    for (int y = 24; y < h - 24; y += 12)
        for (int x = 24; x < w - 24; x += 12) {
            if (!inFinger(x, y) || coherence.at(x, y) < 0.3)
                continue;
            const double nx = -std::sin(theta.at(x, y)), ny = std::cos(theta.at(x, y));
            int crossings = 0;
            float previous = bilinear(normalised, x - 16 * nx, y - 16 * ny);
            int first = -1, last = -1;
            for (int s = -15; s <= 16; ++s) {
                const float current = bilinear(normalised, x + s * nx, y + s * ny);
                if ((current > 0) != (previous > 0)) {
                    if (first < 0)
                        first = s;
                    last = s;
                    ++crossings;
                }
                previous = current;
            }
            // Neighbouring sign changes are half a period apart. Changes at -12, -7, -2, 3 and 8
            // span 20 pixels in four halves, hence a period of 10. Fewer than three changes are
            // too little to measure.
            if (crossings >= 3)
                periods.push_back(2.0 * (last - first) / (crossings - 1));
        }
    // Nine pixels stand in when no profile was usable. The range 5..16 also bounds the filter,
    // whose radius then lies between 5 and 13.
    const double period = periods.empty() ? 9.0 : std::clamp(percentile(periods, 0.5), 5.0, 16.0);

    rating->contrast = std::clamp((fgStd - 6.0) / 34.0, 0.0, 1.0);
    rating->sharpness = std::clamp(fgGrad / 30.0, 0.0, 1.0);
    // Ridges run consistently (coherence about 0.85 on a clear print); noise and smudges fall towards 0.15.
    rating->clarity = std::clamp((meanCoherence - 0.3) / 0.5, 0.0, 1.0);
    const double areaRating = std::clamp(rating->area / 0.35, 0.0, 1.0);
    // As a product, one factor at zero makes the quality zero, and four at 0.8 give 41. A low
    // quality does not make the extraction fail; it is only reported and stored.
    rating->quality =
        int(std::lround(100.0 * rating->contrast * rating->sharpness * rating->clarity * areaRating));

    // Oriented Gabor filter at the found period.
    const double sigma = period * 0.45;
    const int radius = int(std::ceil(sigma * 1.8));
    const int side = 2 * radius + 1;
    std::vector<std::vector<float>> kernels(orientationBins, std::vector<float>(size_t(side) * side));
    for (int bin = 0; bin < orientationBins; ++bin) {
        const double angle = pi * bin / orientationBins;
        const double nx = -std::sin(angle), ny = std::cos(angle);
        double mean = 0;
        std::vector<float>& k = kernels[size_t(bin)];
        for (int ky = -radius; ky <= radius; ++ky)
            for (int kx = -radius; kx <= radius; ++kx) {
                const double across = kx * nx + ky * ny;
                // A cosine wave across the ridges under a round Gaussian: positive on the centre
                // ridge, negative in the valleys beside it.
                const double v =
                    std::exp(-(kx * kx + ky * ky) / (2 * sigma * sigma)) * std::cos(2 * pi * across / period);
                k[size_t(ky + radius) * side + kx + radius] = float(v);
                mean += v;
            }
        mean /= double(side * side);
        // With a zero sum the filter ignores a uniform offset, so the sign of its response depends
        // on the ridge pattern alone.
        for (float& v : k)
            v = float(v - mean);
    }
    std::vector<quint8> binary(size_t(w) * h, 0);
    // The margin keeps the filter window inside the image, which the raw row pointers below rely
    // on. Skipped pixels stay 0.
    for (int y = radius; y < h - radius; ++y)
        for (int x = radius; x < w - radius; ++x) {
            if (!inFinger(x, y))
                continue;
            // Directions just below pi round up to bin 16 and wrap to 0: 3.1 gives 15.8, so 16, so
            // 0.
            const int bin = int(std::lround(theta.at(x, y) / pi * orientationBins)) % orientationBins;
            const std::vector<float>& k = kernels[size_t(bin)];
            float sum = 0;
            for (int ky = -radius; ky <= radius; ++ky) {
                const float* row = normalised.v.data() + size_t(y + ky) * w + x - radius;
                const float* krow = k.data() + size_t(ky + radius) * side;
                for (int kx = 0; kx < side; ++kx)
                    sum += krow[kx] * row[kx];
            }
            binary[size_t(y) * w + x] = sum > 0 ? 1 : 0;
        }
    thin(binary, w, h);

    // Minutiae well inside the finger area: every block around the point shows finger.
    auto wellInside = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int bx = x / blockSize + dx, by = y / blockSize + dy;
                // A neighbour beyond the block grid counts as background. Skeleton lines stop
                // where the mask ends, and without this test each such stop would pass for a ridge
                // ending.
                if (bx < 0 || by < 0 || bx >= columns || by >= rows || !mask[size_t(by) * columns + bx])
                    return false;
            }
        return true;
    };
    struct Candidate
    {
        SondaTemplate::Minutia minutia;
        float coherence = 0;
        bool dropped = false;
    };
    std::vector<Candidate> candidates;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            const size_t i = size_t(y) * w + x;
            if (!binary[i] || !wellInside(x, y))
                continue;
            const int ring[8] = {binary[i - w], binary[i - w + 1], binary[i + 1], binary[i + w + 1],
                                 binary[i + w], binary[i + w - 1], binary[i - 1], binary[i - w - 1]};
            int transitions = 0;
            for (int k = 0; k < 8; ++k)
                transitions += std::abs(ring[k] - ring[(k + 1) % 8]);
            // Each branch causes one rise and one fall around the ring, so half the changes is the
            // number of branches. Inside a ridge line that is 2, on a lone dot 0; neither is kept.
            // One becomes type 1, a ridge ending, and three type 2, a fork.
            const int crossing = transitions / 2;
            if (crossing != 1 && crossing != 3)
                continue;
            Candidate c;
            c.minutia.x = float(x);
            c.minutia.y = float(y);
            // A ridge direction without a heading, defined modulo pi, so comparisons must allow
            // for the wrap.
            c.minutia.angle = theta.at(x, y);
            c.minutia.type = crossing == 1 ? 1 : 2;
            c.coherence = coherence.at(x, y);
            candidates.push_back(c);
        }
    // Two minutiae closer than a ridge period are a spur, a bridge or a broken ridge, not two features.
    const double tooClose = period * 0.8;
    // Points already dropped still take part, so a chain of close points goes as a whole and the
    // outcome does not depend on the scan order. At a period of 9 the limit is 7.2 pixels.
    for (size_t a = 0; a < candidates.size(); ++a)
        for (size_t b = a + 1; b < candidates.size(); ++b) {
            const double d = std::hypot(candidates[a].minutia.x - candidates[b].minutia.x,
                                        candidates[a].minutia.y - candidates[b].minutia.y);
            if (d < tooClose) {
                candidates[a].dropped = true;
                candidates[b].dropped = true;
            }
        }
    std::vector<Candidate> kept;
    for (const Candidate& c : candidates)
        if (!c.dropped && c.coherence > 0.25)
            kept.push_back(c);
    // The cap below then cuts the points with the least consistent surroundings. The stable sort
    // leaves equal ones in scan order, so the same image gives the same template.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Candidate& l, const Candidate& r) { return l.coherence > r.coherence; });
    if (kept.size() > size_t(maxMinutiae))
        kept.resize(size_t(maxMinutiae));

    // Width, height and positions refer to the scaled image, not the source. The mask goes in row
    // by row with width / blockSize blocks to a row.
    SondaTemplate t;
    t.width = w;
    t.height = h;
    t.blockSize = blockSize;
    t.quality = rating->quality;
    t.mask.resize(int(mask.size()));
    for (size_t i = 0; i < mask.size(); ++i)
        t.mask[int(i)] = mask[i];
    for (const Candidate& c : kept)
        t.minutiae.append(c.minutia);
    *result = t;
    return true;
}

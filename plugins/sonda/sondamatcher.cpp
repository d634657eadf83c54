/*
 * Scores how well two minutiae templates fit each other, from 0 to 100. Every pair of minutiae
 * with similar direction votes for the turn and shift that would bring one onto the other, and the
 * best-voted placements are tried in detail. For each, matchUnder pairs the points, refine fits
 * the placement to those pairs, and a second matchUnder shows whether the fit helped. The score
 * comes from the placement with the largest share of paired points in the area both prints cover.
 * Nothing is kept between calls.
 */
#include "sondamatcher.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
// Placements turned further than this are neither voted for nor accepted from refine.
constexpr double maxTurn = 30.0 * pi / 180.0;
constexpr double turnBin = 4.0 * pi / 180.0;
constexpr double shiftBin = 8.0;
// A voted shift is off by up to 4 pixels per axis from rounding to its bin, about 5.7 diagonally,
// which still falls within this distance.
constexpr double matchDistance = 6.0;
constexpr double matchAngle = 10.0 * pi / 180.0;
constexpr int minMinutiae = 5;
constexpr int candidatesTried = 8;

// Difference of two ridge directions (defined modulo pi), in (-pi/2, pi/2].
double directionDifference(double a, double b)
{
    // fmod leaves a value between -pi and pi, so one correction is enough. Directions of 175 and 5
    // degrees differ by 170, which becomes -10.
    double d = std::fmod(a - b, pi);
    if (d > pi / 2)
        d -= pi;
    if (d <= -pi / 2)
        d += pi;
    return d;
}

// Maps points of the first template into the second: a turn about (cx, cy), then the shift.
struct Placement
{
    double turn = 0;
    double dx = 0;
    double dy = 0;
    double cx = 0; // turning centre in the first image
    double cy = 0;

    void apply(double x, double y, double* ox, double* oy) const
    {
        const double c = std::cos(turn), s = std::sin(turn);
        *ox = cx + c * (x - cx) - s * (y - cy) + dx;
        *oy = cy + s * (x - cx) + c * (y - cy) + dy;
    }
    void invert(double x, double y, double* ox, double* oy) const
    {
        // Undoes apply in reverse order, first the shift and then the turn with the sine's sign
        // swapped. The two must be changed together.
        const double c = std::cos(turn), s = std::sin(turn);
        const double ux = x - dx - cx, uy = y - dy - cy;
        *ox = cx + c * ux + s * uy;
        *oy = cy - s * ux + c * uy;
    }
};

using Pairs = std::vector<std::pair<int, int>>;

Pairs matchUnder(const SondaTemplate& a, const SondaTemplate& b, const Placement& p)
{
    struct Option
    {
        double distance;
        int i;
        int j;
    };
    std::vector<Option> options;
    for (int i = 0; i < a.minutiae.size(); ++i) {
        double x = 0, y = 0;
        p.apply(a.minutiae[i].x, a.minutiae[i].y, &x, &y);
        // The ridge direction turns with the image, so the turn is added before directions are
        // compared.
        const double angle = a.minutiae[i].angle + p.turn;
        for (int j = 0; j < b.minutiae.size(); ++j) {
            const double d = std::hypot(b.minutiae[j].x - x, b.minutiae[j].y - y);
            if (d > matchDistance)
                continue;
            if (std::abs(directionDifference(b.minutiae[j].angle, angle)) > matchAngle)
                continue;
            options.push_back({d, i, j});
        }
    }
    // Ties are broken by index, which makes the order, and so the pairing, the same on every run.
    std::sort(options.begin(), options.end(), [](const Option& l, const Option& r) {
        return l.distance < r.distance ||
               (l.distance == r.distance && (l.i < r.i || (l.i == r.i && l.j < r.j)));
    });
    std::vector<bool> usedA(size_t(a.minutiae.size()), false), usedB(size_t(b.minutiae.size()), false);
    Pairs pairs;
    // Nearest pairs first, and each minutia is used once. If a0 lies 2 from b0 and 3 from b1 while
    // a1 lies 4 from b0, then a0 takes b0 and a1 stays alone.
    for (const Option& o : options) {
        if (usedA[size_t(o.i)] || usedB[size_t(o.j)])
            continue;
        usedA[size_t(o.i)] = true;
        usedB[size_t(o.j)] = true;
        pairs.emplace_back(o.i, o.j);
    }
    return pairs;
}

// Least-squares turn and shift that lay the matched minutiae of `a` on those of `b`.
Placement refine(const SondaTemplate& a, const SondaTemplate& b, const Pairs& pairs, const Placement& start)
{
    // Too few pairs would let a chance fit decide the turn, so the voted placement stands.
    if (pairs.size() < 3)
        return start;
    double ax = 0, ay = 0, bx = 0, by = 0;
    for (const auto& [i, j] : pairs) {
        ax += a.minutiae[i].x;
        ay += a.minutiae[i].y;
        bx += b.minutiae[j].x;
        by += b.minutiae[j].y;
    }
    const double n = double(pairs.size());
    ax /= n;
    ay /= n;
    bx /= n;
    by /= n;
    double sxx = 0, sxy = 0;
    for (const auto& [i, j] : pairs) {
        const double px = a.minutiae[i].x - ax, py = a.minutiae[i].y - ay;
        const double qx = b.minutiae[j].x - bx, qy = b.minutiae[j].y - by;
        // Sums of dot and cross products about the two centroids; the angle between them is the
        // best turn. A point at (10, 0) matched to (0, 10) gives 0 and 100, a quarter turn, which
        // the limit below would refuse.
        sxx += px * qx + py * qy;
        sxy += px * qy - py * qx;
    }
    Placement p;
    p.turn = std::atan2(sxy, sxx);
    if (std::abs(p.turn) > maxTurn)
        return start;
    // Turning about the centroid of `a` makes the shift simply the distance between centroids. The
    // centre differs from that of the voted placement, so the shifts of the two cannot be compared
    // directly.
    p.cx = ax;
    p.cy = ay;
    p.dx = bx - ax;
    p.dy = by - ay;
    return p;
}

// Counts the points of one print that land on the finger area of the other. Only these could have
// found a partner, so prints that overlap partly are not marked down for the rest.
int overlapCount(const SondaTemplate& from, const SondaTemplate& onto, const Placement& p, bool inverse)
{
    int count = 0;
    for (const auto& m : from.minutiae) {
        double x = 0, y = 0;
        if (inverse)
            p.invert(m.x, m.y, &x, &y);
        else
            p.apply(m.x, m.y, &x, &y);
        if (onto.covers(x, y))
            ++count;
    }
    return count;
}

} // namespace

int SondaMatcher::compare(const SondaTemplate& a, const SondaTemplate& b, Details* details)
{
    Details local;
    if (!details)
        details = &local;
    *details = Details();
    if (a.minutiae.size() < minMinutiae || b.minutiae.size() < minMinutiae)
        return 0;

    const double cx = a.width / 2.0, cy = a.height / 2.0;
    // Votes in a dense grid of turn and shift bins; every placement that lays one image over the other fits.
    const int turns = int(std::ceil(maxTurn / turnBin));
    // For a largest side of 400 this gives 52, so 105 bins per axis and, with 17 turns, 187425
    // cells.
    const int shifts =
        int(std::ceil((std::max({a.width, a.height, b.width, b.height}) + 2 * shiftBin) / shiftBin));
    const int turnSpan = 2 * turns + 1;
    const int shiftSpan = 2 * shifts + 1;
    std::vector<int> votes(size_t(turnSpan) * size_t(shiftSpan) * size_t(shiftSpan), 0);
    auto cell = [&](int t, int x, int y) {
        return (size_t(t + turns) * size_t(shiftSpan) + size_t(x + shifts)) * size_t(shiftSpan) +
               size_t(y + shifts);
    };
    for (const auto& ma : a.minutiae) {
        for (const auto& mb : b.minutiae) {
            const double turn = directionDifference(mb.angle, ma.angle);
            if (std::abs(turn) > maxTurn)
                continue;
            const double c = std::cos(turn), s = std::sin(turn);
            const double x = cx + c * (ma.x - cx) - s * (ma.y - cy);
            const double y = cy + s * (ma.x - cx) + c * (ma.y - cy);
            // Adding a half before floor rounds to the nearest bin, so bin 0 covers -2 to 2
            // degrees. The clamp keeps the index inside the grid.
            const int t = std::clamp(int(std::floor(turn / turnBin + 0.5)), -turns, turns);
            const int sx = int(std::floor((mb.x - x) / shiftBin + 0.5));
            const int sy = int(std::floor((mb.y - y) / shiftBin + 0.5));
            // A vote also counts for the neighbouring shifts, so that a placement on a bin edge is not split.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // A shift outside the grid would otherwise be counted in a cell of another
                    // row.
                    if (std::abs(sx + dx) > shifts || std::abs(sy + dy) > shifts)
                        continue;
                    votes[cell(t, sx + dx, sy + dy)] += (dx == 0 && dy == 0) ? 2 : 1;
                }
        }
    }
    // The best-voted cells; equal votes in grid order, so that the result never depends on chance.
    std::vector<std::pair<int, size_t>> ranked;
    for (size_t i = 0; i < votes.size(); ++i) {
        if (votes[i] > 0)
            ranked.emplace_back(votes[i], i);
    }
    const size_t tried = std::min(ranked.size(), size_t(candidatesTried));
    std::partial_sort(ranked.begin(), ranked.begin() + long(tried), ranked.end(),
                      [](const auto& l, const auto& r) {
                          return l.first > r.first || (l.first == r.first && l.second < r.second);
                      });

    double bestShare = 0;
    for (size_t k = 0; k < tried; ++k) {
        const size_t index = ranked[k].second;
        Placement p;
        // Takes apart the index built by cell, so both must keep the same order. With 105 shift
        // bins, 93712 gives 8, 52 and 52, which is no turn and no shift. The conversion to int
        // comes before the subtraction because unsigned values cannot go below zero.
        p.turn = double(int(index / (size_t(shiftSpan) * size_t(shiftSpan))) - turns) * turnBin;
        p.dx = double(int((index / size_t(shiftSpan)) % size_t(shiftSpan)) - shifts) * shiftBin;
        p.dy = double(int(index % size_t(shiftSpan)) - shifts) * shiftBin;
        p.cx = cx;
        p.cy = cy;
        Pairs pairs = matchUnder(a, b, p);
        const Placement better = refine(a, b, pairs, p);
        Pairs again = matchUnder(a, b, better);
        Placement used = p;
        // The refined placement replaces the voted one unless it loses pairs; on a tie it wins.
        if (again.size() >= pairs.size()) {
            pairs = again;
            used = better;
        }
        // The lower bound stops a tiny overlap from looking perfect: two pairs among two shared
        // points count as 4 / 10, not as 1.
        const int overlapA = std::max(minMinutiae, overlapCount(a, b, used, false));
        const int overlapB = std::max(minMinutiae, overlapCount(b, a, used, true));
        const double share = 2.0 * double(pairs.size()) / double(overlapA + overlapB);
        if (share > bestShare) {
            bestShare = share;
            details->matched = int(pairs.size());
            details->overlapFirst = overlapA;
            details->overlapSecond = overlapB;
        }
    }
    // Pairs are matched by distance without asking the mask, so they can outnumber the points
    // counted in the overlap and push the share above one.
    details->share = std::min(1.0, bestShare);
    // Fewer than four matched minutiae say nothing, whatever the share.
    if (details->matched < 4)
        return std::min(20, int(std::lround(details->share * 40)));
    // A share of 0.55 maps to 50: two takes of one finger match about 0.8 of their shared minutiae, two
    // different fingers rarely more than 0.35.
    const double s = details->share;
    // Two straight pieces that meet at 50. Twelve pairs with overlaps of 20 and 16 give a share of
    // 0.667, which becomes 63.
    const double percent = s <= 0.55 ? s / 0.55 * 50.0 : 50.0 + (s - 0.55) / 0.45 * 50.0;
    return int(std::clamp(std::lround(percent), 0L, 100L));
}

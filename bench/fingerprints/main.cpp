// Prints one line per figure: rendering, template making, comparison (median milliseconds), enrolment
// lookup among all enrolled templates, and the lowest genuine and highest impostor similarity.

#include "fingertemplatematcher.h"
#include "pluginscollection.h"
#include "syntheticfinger.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Taken by value, so sorting reorders a copy and the caller's samples keep their order.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count gives the upper of the two middle values, not their mean: of 20 sorted samples
    // it picks index 10, the eleventh.
    return values.empty() ? 0.0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 2, the fewest fingers that still give
    // one impostor pair.
    const int fingers = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    ks::PluginsCollection::instance()->loadPlugins(QStringLiteral(VARO_BIN_DIR "/plugins"));
    FingerTemplateMatcher matcher;
    if (!matcher.isReady()) {
        std::fprintf(stderr, "bench_fingerprints: the sonda plug-in is not in %s/plugins\n", VARO_BIN_DIR);
        return 1;
    }
    std::vector<double> renderMs, firstRenderMs, templateMs, compareMs;
    std::vector<std::vector<QByteArray>> templates(static_cast<size_t>(fingers));
    QElapsedTimer timer;
    for (int f = 0; f < fingers; ++f) {
        const QString name = QStringLiteral("bench-finger-%1").arg(f);
        // Take 0 is the first rendering of a new name and is timed apart from take 1. The order
        // also fixes the row layout: index 0 holds take 0, index 1 take 1.
        for (int take = 0; take < 2; ++take) {
            timer.start();
            const QByteArray image = SyntheticFinger::bmp(name, take);
            (take == 0 ? firstRenderMs : renderMs).push_back(timer.nsecsElapsed() / 1e6);
            // Restarted so that the template time leaves out the rendering.
            timer.start();
            templates[size_t(f)].push_back(matcher.createTemplate(image, 5));
            templateMs.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    int lowestGenuine = 100;
    int highestImpostor = 0;
    for (int f = 0; f < fingers; ++f) {
        timer.start();
        lowestGenuine =
            std::min(lowestGenuine, matcher.compare(templates[size_t(f)][0], templates[size_t(f)][1]));
        compareMs.push_back(timer.nsecsElapsed() / 1e6);
        // Starting at f + 1 meets each pair of different fingers once: 20 fingers give 190
        // impostor pairs and, with the 20 genuine ones, 210 comparison times.
        for (int g = f + 1; g < fingers; ++g) {
            timer.start();
            highestImpostor =
                std::max(highestImpostor, matcher.compare(templates[size_t(f)][1], templates[size_t(g)][0]));
            compareMs.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    QList<QByteArray> enrolled;
    // Appended in finger order, so a position in this list is the finger's number.
    for (const auto& row : templates)
        enrolled.append(row[0]);
    timer.start();
    // The probe is the last finger's second take, while only first takes are enrolled; with 20
    // fingers the right answer is index 19.
    const int found = matcher.bestMatch(templates[size_t(fingers - 1)][1], enrolled);
    const double lookupMs = timer.nsecsElapsed() / 1e6;

    std::printf("fingers %d (two takes each)\n", fingers);
    std::printf("render first take (new finger) ms median %.1f\n", median(firstRenderMs));
    std::printf("render further take ms median %.1f\n", median(renderMs));
    std::printf("sonda template ms median %.1f\n", median(templateMs));
    std::printf("sonda compare ms median %.3f\n", median(compareMs));
    std::printf("lookup among %d enrolled ms %.1f (found %s)\n", fingers, lookupMs,
                found == fingers - 1 ? "the right finger" : "WRONG");
    std::printf("lowest genuine similarity %d, highest impostor similarity %d (%d impostor pairs)\n",
                lowestGenuine, highestImpostor, fingers * (fingers - 1) / 2);
    return 0;
}

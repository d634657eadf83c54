// The workstation (real program objects and scene, in this process) through restarts of the stand-in
// application server under a passage stream, as the end-to-end soak test runs it. Prints per cycle how the
// server went (killed or stopped, how long away), when the program saw the link lost and back, where the
// requests of the cycle went (the server's reply, or the link's own answer: no connection, connection lost,
// time-out), the journal rows and the building count shown, and the process's resident memory and heap in
// use. Then the growth of both from the end of the warm-up cycles to the last one, against the goal of flat
// memory (no more than 2 MiB resident, 512 KiB of heap over the measured cycles).
//
//   bench_soak [restarts, default 20] [warm-up cycles, default 5] [passages per second, default 10]
#include "sceneprogram.h"
#include "securityqmlapp.h"
#include "serverrestartsoak.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>

#include <cstdio>

namespace {
constexpr qint64 residentGoalKiB = 2048;
constexpr qint64 heapGoalKiB = 512;

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString requestsText(const ServerRestartSoak::Requests& r)
{
    return QStringLiteral("%1 sent: %2 server, %3 no connection, %4 lost, %5 time-out, %6 other, %7 twice")
        .arg(r.sent)
        .arg(r.server)
        .arg(r.noConnection)
        .arg(r.connectionLost)
        .arg(r.timeout)
        .arg(r.otherError)
        .arg(r.duplicate);
}
} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int restarts = arguments.size() > 1 ? arguments.at(1).toInt() : 20;
    const int warmUp = arguments.size() > 2 ? arguments.at(2).toInt() : 5;
    const double rate = arguments.size() > 3 ? arguments.at(3).toDouble() : 10;
    if (restarts <= warmUp || warmUp < 1 || !(rate > 0)) {
        std::fprintf(stderr, "usage: bench_soak [restarts > warm-up] [warm-up >= 1] [passages per second]\n");
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));

    SceneProgram program;
    QString error;
    if (!program.start(&error)) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(error));
        return 1;
    }
    ServerRestartSoak soak(program);
    if (!soak.start(rate)) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(soak.errorString()));
        return 1;
    }
    print(QStringLiteral("platform %1; guard signed in; %2 passages per second; %3 restarts, the first %4 "
                         "warm-up; started at %5 KiB resident, %6 KiB heap")
              .arg(QGuiApplication::platformName())
              .arg(rate)
              .arg(restarts)
              .arg(warmUp)
              .arg(ServerRestartSoak::residentKiB())
              .arg(ServerRestartSoak::heapKiB()));
    print(QStringLiteral("cycle  server   away  lost  back  resident  heap KiB  rows  inside  requests"));
    for (int i = 0; i < restarts; ++i) {
        if (!soak.cycle(ServerRestartSoak::plannedHardKill(i), ServerRestartSoak::plannedDownMs(i),
                        ServerRestartSoak::plannedUpMs(i))) {
            std::fprintf(stderr, "bench_soak: cycle %d: %s\n", i, qPrintable(soak.errorString()));
            return 1;
        }
        const ServerRestartSoak::Cycle& c = soak.cycles().last();
        print(QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10")
                  .arg(c.index, 5)
                  .arg(c.hardKill ? QStringLiteral("killed ") : QStringLiteral("stopped"))
                  .arg(c.downMs, 5)
                  .arg(c.lostAfterMs, 4)
                  .arg(c.backAfterMs, 4)
                  .arg(c.residentKiB, 8)
                  .arg(c.heapKiB, 8)
                  .arg(c.journalRows, 4)
                  .arg(c.allClient, 6)
                  .arg(requestsText(c.requests)));
    }
    if (!soak.finish()) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(soak.errorString()));
        return 1;
    }
    const ServerRestartSoak::Cycle& first = soak.cycles().at(warmUp - 1);
    const ServerRestartSoak::Cycle& last = soak.cycles().last();
    const qint64 residentGrowth = last.residentKiB - first.residentKiB;
    const qint64 heapGrowth = last.heapKiB - first.heapKiB;
    print(QStringLiteral("all requests: %1; %2 left unanswered")
              .arg(requestsText(soak.requests()))
              .arg(soak.pendingRequests()));
    print(QStringLiteral("guard signed in throughout: %1")
              .arg(program.app()->isAuthorized() && !soak.isAuthorizationInterrupted()
                       ? QStringLiteral("yes")
                       : QStringLiteral("NO")));
    print(QStringLiteral("after cycle %1 to cycle %2: resident %3%4 KiB (%5 KiB per cycle), heap %6%7 KiB "
                         "(%8 KiB per cycle); goal ≤ %9 KiB resident, ≤ %10 KiB heap: %11")
              .arg(first.index)
              .arg(last.index)
              .arg(residentGrowth >= 0 ? QStringLiteral("+") : QString())
              .arg(residentGrowth)
              .arg(double(residentGrowth) / double(last.index - first.index), 0, 'f', 1)
              .arg(heapGrowth >= 0 ? QStringLiteral("+") : QString())
              .arg(heapGrowth)
              .arg(double(heapGrowth) / double(last.index - first.index), 0, 'f', 1)
              .arg(residentGoalKiB)
              .arg(heapGoalKiB)
              .arg(residentGrowth <= residentGoalKiB && heapGrowth <= heapGoalKiB
                       ? QStringLiteral("met")
                       : QStringLiteral("NOT met")));
    return 0;
}

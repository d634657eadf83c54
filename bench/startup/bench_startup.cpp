// Start-up to first frame: the workstation (installed in a folder of its own, talking to the stand-in
// server) against a bare Qt Quick window, each started as a fresh process the same way and timed from the
// start of the process to its first-frame line. Prints the medians and their ratio, and where the
// workstation's time goes: the process start (until main() runs) and each step its log names. A second
// baseline, a bare window made of the same controls in the same style (Material), shows what of the ratio
// the toolkit itself takes before the program's own scene.
//
//   bench_startup [runs]     (default 7)

#include "appserverprocess.h"
#include "workstationprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {
double median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    const int n = int(values.size());
    return n % 2 ? double(values.at(n / 2)) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

QString summary(const QList<qint64>& values)
{
    return QStringLiteral("median %1 ms, min %2 ms, max %3 ms")
        .arg(median(values), 0, 'f', 1)
        .arg(*std::min_element(values.begin(), values.end()))
        .arg(*std::max_element(values.begin(), values.end()));
}

qint64 bareWindowRun(const QStringList& arguments = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window"), arguments);
    QByteArray output;
    const QDeadlineTimer deadline(30000);
    while (!output.contains("first frame shown") && !deadline.hasExpired()) {
        process.waitForReadyRead(2);
        output += process.readAllStandardOutput();
    }
    const qint64 elapsed = timer.elapsed();
    process.waitForFinished(10000);
    return output.contains("first frame shown") ? elapsed : -1;
}

// The steps of one start as the log names them, in their order, with their durations.
using Steps = QList<QPair<QString, qint64>>;

Steps startupSteps(const QString& log, qint64 wholeMs)
{
    Steps steps;
    static const QRegularExpression stepLine(QStringLiteral("start-up step ([^:]+): (\\d+) ms, (\\d+) ms"));
    qint64 lastAfterStart = 0;
    auto it = stepLine.globalMatch(log);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        steps.append({match.captured(1), match.captured(2).toLongLong()});
        lastAfterStart = match.captured(3).toLongLong();
    }
    // What main() did not see: the process start before it, and the wait for the log line after the frame.
    steps.prepend({QStringLiteral("process start (and log polling), outside main()"),
                   qMax<qint64>(0, wholeMs - lastAfterStart)});
    return steps;
}

qint64 workstationRun(WorkstationProcess& workstation, Steps* steps = nullptr)
{
    QDir(workstation.directory() + QStringLiteral("/logs")).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    workstation.start();
    const QDeadlineTimer deadline(30000);
    while (!workstation.logText().contains(QStringLiteral("first frame shown")) && !deadline.hasExpired())
        QTest::qWait(2);
    const qint64 elapsed = timer.elapsed();
    const bool shown = workstation.logText().contains(QStringLiteral("first frame shown"));
    if (steps && shown)
        *steps = startupSteps(workstation.logText(), elapsed);
    workstation.stop(SIGTERM);
    return shown ? elapsed : -1;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;

    AppServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // The server renders its enrolled fingerprint pictures on both cores after it starts: runs measured
    // meanwhile would time that work, not the programs.
    QElapsedTimer serverBusy;
    serverBusy.start();
    const QDeadlineTimer serverDeadline(120000);
    while (!server.state().value(QLatin1String("fingerprints_ready")).toBool() &&
           !serverDeadline.hasExpired())
        QTest::qWait(50);
    std::printf("stand-in server quiet (fingerprint pictures rendered) %lld ms after its start\n",
                serverBusy.elapsed());

    WorkstationProcess workstation;
    QString error;
    if (!workstation.install(server.wsUrl().toString(), server.httpUrl().toString(),
                             server.demo().value(QLatin1String("service_uuid")).toString(), QString(),
                             &error)) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(error));
        return 1;
    }

    // One unmeasured start of each warms the file cache and the server.
    const QStringList controlsWindow{QStringLiteral("controls")};
    bareWindowRun();
    bareWindowRun(controlsWindow);
    workstationRun(workstation);

    QList<qint64> bare;
    QList<qint64> controls;
    QList<qint64> program;
    QStringList stepNames;
    QMap<QString, QList<qint64>> stepTimes;
    for (int run = 0; run < runs; ++run) {
        const qint64 bareMs = bareWindowRun();
        const qint64 controlsMs = bareWindowRun(controlsWindow);
        Steps steps;
        const qint64 programMs = workstationRun(workstation, &steps);
        if (bareMs < 0 || controlsMs < 0 || programMs < 0) {
            std::fprintf(stderr, "bench_startup: run %d did not reach a first frame\n", run + 1);
            return 1;
        }
        bare.append(bareMs);
        controls.append(controlsMs);
        program.append(programMs);
        for (const auto& [name, ms] : steps) {
            if (!stepNames.contains(name))
                stepNames.append(name);
            stepTimes[name].append(ms);
        }
    }
    std::printf("start-up to first frame, %d runs each (offscreen, stand-in server on this machine)\n", runs);
    std::printf("  bare Qt Quick window:                 %s\n", qPrintable(summary(bare)));
    std::printf("  bare Material controls window:        %s\n", qPrintable(summary(controls)));
    std::printf("  workstation:                          %s\n", qPrintable(summary(program)));
    std::printf("  ratio of medians:                     %.2f (the controls window alone: %.2f)\n",
                median(program) / median(bare), median(controls) / median(bare));
    std::printf("where the workstation's time goes (median of each step; the medians need not add up):\n");
    for (const QString& name : std::as_const(stepNames))
        std::printf("  %-40s %7.1f ms\n", qPrintable(name), median(stepTimes.value(name)));
    return 0;
}

// The service port of the real workstation (installed in a folder of its own, against the stand-in server)
// under a local tool's load. Prints, per thousand connect/close cycles, the resident memory of the
// workstation and where the time went (waiting for the connections, waiting for their ends); then, for a 16
// MiB message in one frame and in 512 KiB frames, how long another client waited for its answer meanwhile,
// how long until the sender's connection was closed, and the workstation's peak resident memory.
//
//   bench_serviceport [cycles]     (default 10000)

#include "appserverprocess.h"
#include "serviceclient.h"
#include "workstationprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {
void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void oversized(WorkstationProcess& workstation, bool oneFrame)
{
    ServiceClient other;
    ServiceClient big;
    if (oneFrame)
        big.socket.setOutgoingFrameSize(32 * 1024 * 1024);
    if (!other.open(workstation.servicePort()) || !big.open(workstation.servicePort())) {
        print(QStringLiteral("oversized: cannot connect"));
        return;
    }
    QSignalSpy closed(&big.socket, &QWebSocket::disconnected);
    QElapsedTimer timer;
    timer.start();
    big.send(ServiceClient::request(QString(16 * 1024 * 1024, QLatin1Char('m'))), false);
    const qint64 sent = timer.elapsed();
    other.send(ServiceClient::request(QStringLiteral("hello")), false);
    const bool answered = other.waitForFrames(1, 10000);
    const qint64 answer = timer.elapsed();
    const bool isClosed = QTest::qWaitFor([&] { return !closed.isEmpty(); }, 10000);
    const qint64 close = timer.elapsed();
    print(QStringLiteral(
              "16 MiB message %1: queued by the sender in %2 ms; other client answered %3 after %4 ms; "
              "sender closed %5 (code %6) after %7 ms; workstation peak resident %8 KiB")
              .arg(oneFrame ? QStringLiteral("in one frame") : QStringLiteral("in 512 KiB frames"))
              .arg(sent)
              .arg(answered ? QStringLiteral("yes") : QStringLiteral("NO"))
              .arg(answer - sent)
              .arg(isClosed ? QStringLiteral("yes") : QStringLiteral("NO"))
              .arg(int(big.socket.closeCode()))
              .arg(close - sent)
              .arg(workstation.peakResidentKiB()));
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int cycles = argc > 1 ? qMax(1000, QByteArray(argv[1]).toInt()) : 10000;

    AppServerProcess server;
    if (!server.start()) {
        print(QStringLiteral("cannot start the stand-in server: ") + server.errorString());
        return 1;
    }
    WorkstationProcess workstation;
    QString error;
    if (!workstation.install(server.wsUrl().toString(), server.httpUrl().toString(),
                             server.demo().value(QLatin1String("service_uuid")).toString(), QString(),
                             &error)) {
        print(QStringLiteral("cannot install the workstation: ") + error);
        return 1;
    }
    workstation.start();
    if (!workstation.waitForFirstFrame()) {
        print(QStringLiteral("the workstation did not show its window"));
        return 1;
    }

    const qint64 start = workstation.residentKiB();
    print(QStringLiteral("resident at start: %1 KiB").arg(start));
    qint64 previous = start;
    for (int done = 0; done < cycles; done += 1000) {
        qint64 connectMs = 0;
        qint64 closeMs = 0;
        if (!ServiceClient::cycleConnections(workstation.servicePort(), 1000, 25, &connectMs, &closeMs)) {
            print(QStringLiteral("connect/close cycles failed after %1").arg(done));
            return 1;
        }
        const qint64 resident = workstation.residentKiB();
        print(QStringLiteral("cycles %1-%2: resident %3 KiB (%4%5 KiB); connecting %6 ms, closing %7 ms")
                  .arg(done + 1)
                  .arg(done + 1000)
                  .arg(resident)
                  .arg(resident >= previous ? QStringLiteral("+") : QString())
                  .arg(resident - previous)
                  .arg(connectMs)
                  .arg(closeMs));
        previous = resident;
    }
    print(QStringLiteral("resident after %1 cycles: %2 KiB (%3 KiB since start)")
              .arg(cycles)
              .arg(previous)
              .arg(previous - start));

    oversized(workstation, true);
    oversized(workstation, false);
    return workstation.stop(SIGTERM) == 0 ? 0 : 1;
}

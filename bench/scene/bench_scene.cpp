// Figures of the main window with the program's objects against the stand-in server and the device simulator:
// frames per second and CPU while the window stands idle on the default page (signed out and signed in), and
// the time from a card read to the signed-in header on screen. Run under X (xvfb-run) for real frames.
// For each idle spell it also lists who woke the GUI thread: timer events by receiver and update requests.
// The sign-in is split into its hops (reply on the connection's thread, handled on the GUI thread, frame
// begun, synchronised, drawn, shown) beside a bare loopback round trip of the same connection.
//
//   bench_scene [idle seconds, default 10] [card sign-ins, default 10]
#include "scenedriver.h"
#include "sceneprogram.h"
#include "securityqmlapp.h"
#include "varocardreader.h"
#include "varowebsocketconnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMap>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>

namespace {
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the timer and update-request events the GUI thread delivers, by receiver class (and object name).
class WakeUpCounter : public QObject
{
public:
    QMap<QString, int> counts;
    // When each kind woke the thread (seconds into the spell, the first few): a wake-up that follows an
    // earlier event by a fixed delay tells its source.
    QMap<QString, QList<double>> moments;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Timer || event->type() == QEvent::UpdateRequest) {
            QString name = QString::fromLatin1(receiver->metaObject()->className());
            if (!receiver->objectName().isEmpty())
                name += QLatin1Char('/') + receiver->objectName();
            // A bare QObject says little; its owner says whose it is.
            if (receiver->metaObject() == &QObject::staticMetaObject && receiver->parent())
                name += QStringLiteral(" of ") +
                        QString::fromLatin1(receiver->parent()->metaObject()->className());
            if (event->type() == QEvent::UpdateRequest)
                name += QStringLiteral(" (update request)");
            ++counts[name];
            QList<double>& at = moments[name];
            if (at.size() < 8)
                at.append(double(clock.elapsed()) / 1000.0);
        }
        return false;
    }
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Moments of one sign-in in ns since the card was read; -1 until reached. Written from the GUI, the
// connection and the render threads, against one clock started before any of them reads it.
struct SignInMoments
{
    explicit SignInMoments(const QElapsedTimer& clock)
        : clock(clock)
    {}
    const QElapsedTimer& clock;
    std::atomic<qint64> read{-1};     // the card reader reported the card (GUI thread)
    std::atomic<qint64> reply{-1};    // the reply parsed on the connection's thread
    std::atomic<qint64> handled{-1};  // the application object signed the guard in (GUI thread)
    std::atomic<qint64> polished{-1}; // the GUI thread began the next frame (animations advanced, polish)
    std::atomic<qint64> synced{-1};   // the scene handed to the renderer
    std::atomic<qint64> rendered{-1}; // the frame drawn
    std::atomic<qint64> shown{-1};    // the frame swapped with the guard's name in it

    void mark(std::atomic<qint64>& moment, bool after = true)
    {
        const qint64 readAt = read;
        qint64 none = -1;
        if (after && readAt >= 0)
            moment.compare_exchange_strong(none, clock.nsecsElapsed() - readAt);
    }
};

// Round trips of a request the server answers at once (an unknown method), timed from the GUI thread to the
// reply on the connection's thread and back on the GUI thread: the floor under any request.
void loopbackRoundTrips(int count, QList<double>* onConnection, QList<double>* onGui)
{
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    for (int i = 0; i < count; ++i) {
        const QUuid id = QUuid::createUuid();
        QElapsedTimer sent;
        std::atomic<qint64> received{-1};
        qint64 handled = -1;
        const auto direct = QObject::connect(
            connection, &VaroWebSocketConnection::serverResponce, connection,
            [&](const QUuid& requestId, const QJsonObject&) {
                if (requestId == id)
                    received = sent.nsecsElapsed();
            },
            Qt::DirectConnection);
        QEventLoop loop;
        const auto queued = QObject::connect(connection, &VaroWebSocketConnection::serverResponce, &loop,
                                             [&](const QUuid& requestId, const QJsonObject&) {
                                                 if (requestId == id) {
                                                     handled = sent.nsecsElapsed();
                                                     loop.quit();
                                                 }
                                             });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        sent.start();
        connection->sendJsonRequest({{"jsonrpc", "2.0"},
                                     {"id", id.toString(QUuid::WithoutBraces)},
                                     {"method", "bench_round_trip"},
                                     {"params", QJsonObject{}}});
        loop.exec();
        QObject::disconnect(direct);
        QObject::disconnect(queued);
        if (handled >= 0 && received >= 0) {
            onConnection->append(double(received) / 1e6);
            onGui->append(double(handled) / 1e6);
        }
        QTest::qWait(20);
    }
}

// Waits until the window has drawn no frame for a second (at most 10 s), so that what a change just before
// started (a transition, a row sliding in) is not counted as idle; says how long that took.
void settle(QQuickWindow* window)
{
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(1000);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, &quiet, qOverload<>(&QTimer::start));
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    quiet.start();
    loop.exec();
    QObject::disconnect(connection);
    std::printf("  (settled: no frame for 1 s after %.1f s)\n", double(waited.elapsed()) / 1000.0);
}

void idle(QQuickWindow* window, int seconds, const char* state)
{
    settle(window);
    WakeUpCounter wakeUps;
    wakeUps.clock.start();
    QCoreApplication::instance()->installEventFilter(&wakeUps);
    int frames = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // A plain event loop: QTest::qWait would wake the thread every few milliseconds itself.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    QObject::disconnect(connection);
    QCoreApplication::instance()->removeEventFilter(&wakeUps);
    std::printf("idle %-10s %5.1f s: %6.2f frames/s, CPU %5.1f %% of one core\n", state, elapsed,
                double(frames) / elapsed, 100.0 * cpu / elapsed);
    // The single-shot timer that ends the spell is listed too (QTimer, once).
    QList<QPair<int, QString>> sorted;
    for (auto it = wakeUps.counts.constBegin(); it != wakeUps.counts.constEnd(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [count, name] : std::as_const(sorted)) {
        QStringList at;
        for (double moment : wakeUps.moments.value(name))
            at.append(QString::number(moment, 'f', 2));
        std::printf("  wake-ups %-48s %6.2f /s, at %s s\n", qPrintable(name), double(count) / elapsed,
                    qPrintable(at.join(QLatin1Char(' '))));
    }
}
} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int idleSeconds = arguments.size() > 1 ? arguments.at(1).toInt() : 10;
    const int signIns = arguments.size() > 2 ? arguments.at(2).toInt() : 10;

    SceneProgram program;
    QString error;
    if (!program.start(&error)) {
        std::fprintf(stderr, "bench_scene: %s\n", qPrintable(error));
        return 1;
    }
    SceneDriver driver(program.engine());
    QQuickWindow* window = program.window();
    driver.setWindow(window);
    window->showNormal();
    window->setGeometry(0, 0, 1280, 1024);
    QTest::qWait(2000); // start-up work (statistics, models) settles before measuring
    std::printf("platform %s, window %dx%d\n", qPrintable(QGuiApplication::platformName()), window->width(),
                window->height());

    idle(window, idleSeconds, "signed-out");

    // Card read (in this process, as the reader reports it) to the first frame showing the guard's name.
    VezudedeQmlApp* app = program.app();
    const qint64 card = program.guard(1).value("card_uid").toInteger();
    QQuickItem* operatorLabel = driver.item("headerOperator");
    QList<double> times;
    QMap<int, QList<double>> hops;
    const char* hopNames[] = {"request, server and reply (to the connection's thread)",
                              "reply queued to the GUI thread and handled",
                              "until the GUI thread begins a frame",
                              "polish and synchronisation",
                              "rendering",
                              "swap until shown"};
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < signIns; ++i) {
        app->closeSession();
        QTest::qWait(300);
        SignInMoments moments(clock);
        bool shown = false;
        double took = -1;
        const auto onRead = QObject::connect(VaroCardReader::instance(), &VaroCardReader::newCardReaded,
                                             [&] { moments.read = clock.nsecsElapsed(); });
        const auto onReply = QObject::connect(
            connection, &VaroWebSocketConnection::serverResponce, connection,
            [&] { moments.mark(moments.reply); }, Qt::DirectConnection);
        const auto onAuthorized = QObject::connect(app, &VaroQmlApp::isAuthorizedChanged, [&] {
            if (app->isAuthorized())
                moments.mark(moments.handled);
        });
        const auto onAnimating = QObject::connect(
            window, &QQuickWindow::afterAnimating, window,
            [&] { moments.mark(moments.polished, moments.handled >= 0); }, Qt::DirectConnection);
        const auto onSync = QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [&] { moments.mark(moments.synced, moments.polished >= 0); }, Qt::DirectConnection);
        const auto onRendered = QObject::connect(
            window, &QQuickWindow::afterRendering, window,
            [&] { moments.mark(moments.rendered, moments.synced >= 0); }, Qt::DirectConnection);
        const auto onFrame = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            if (!shown && moments.read >= 0 && app->isAuthorized() && operatorLabel->isVisible()) {
                shown = true;
                moments.mark(moments.shown);
                took = double(moments.shown) / 1e6;
            }
        });
        program.presentCard(card);
        const QDeadlineTimer deadline(10000);
        while (!shown && !deadline.hasExpired())
            QTest::qWait(5);
        for (const auto& connectionToDrop :
             {onRead, onReply, onAuthorized, onAnimating, onSync, onRendered, onFrame})
            QObject::disconnect(connectionToDrop);
        if (took < 0)
            continue;
        times.append(took);
        const qint64 marks[] = {0,
                                moments.reply,
                                moments.handled,
                                moments.polished,
                                moments.synced,
                                moments.rendered,
                                moments.shown};
        for (int hop = 0; hop < 6; ++hop) {
            if (marks[hop] >= 0 && marks[hop + 1] >= 0)
                hops[hop].append(double(marks[hop + 1] - marks[hop]) / 1e6);
        }
    }
    std::sort(times.begin(), times.end());
    if (times.isEmpty()) {
        std::fprintf(stderr, "bench_scene: no card sign-in reached the header\n");
        return 1;
    }
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf(
        "card read to signed-in header on screen, %lld runs: median %.1f ms, mean %.1f ms, min %.1f ms, "
        "max %.1f ms\n",
        qlonglong(times.size()), times.at(times.size() / 2), sum / double(times.size()), times.first(),
        times.last());
    std::printf("  where it goes (median of each hop; the medians need not add up):\n");
    for (int hop = 0; hop < 6; ++hop)
        std::printf("    %-58s %6.1f ms\n", hopNames[hop], median(hops.value(hop)));
    QList<double> roundTripConnection;
    QList<double> roundTripGui;
    loopbackRoundTrips(signIns, &roundTripConnection, &roundTripGui);
    std::printf("  loopback round trip of a request answered at once, %lld runs: median %.1f ms to the "
                "connection's thread, %.1f ms back on the GUI thread\n",
                qlonglong(roundTripGui.size()), median(roundTripConnection), median(roundTripGui));

    app->updateSessionTime();
    idle(window, idleSeconds, "signed-in");
    return 0;
}

// Figures of the main window with the program's objects against the stand-in server and the device simulator:
// frames per second and CPU while the window stands idle on the default page (signed out and signed in), and
// the time from a card read to the signed-in header on screen. Run under X (xvfb-run) for real frames.
// For each idle spell it also lists who woke the GUI thread: timer events by receiver and update requests.
//
//   bench_scene [idle seconds, default 10] [card sign-ins, default 10]
#include "scenedriver.h"
#include "sceneprogram.h"
#include "securityqmlapp.h"
#include "varocardreader.h"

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
#include <algorithm>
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

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Timer || event->type() == QEvent::UpdateRequest) {
            QString name = QString::fromLatin1(receiver->metaObject()->className());
            if (!receiver->objectName().isEmpty())
                name += QLatin1Char('/') + receiver->objectName();
            if (event->type() == QEvent::UpdateRequest)
                name += QStringLiteral(" (update request)");
            ++counts[name];
        }
        return false;
    }
};

void idle(QQuickWindow* window, int seconds, const char* state)
{
    WakeUpCounter wakeUps;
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
    for (const auto& [count, name] : std::as_const(sorted))
        std::printf("  wake-ups %-48s %6.2f /s\n", qPrintable(name), double(count) / elapsed);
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
    for (int i = 0; i < signIns; ++i) {
        app->closeSession();
        QTest::qWait(300);
        QElapsedTimer sinceRead;
        bool shown = false;
        double took = -1;
        const auto onRead = QObject::connect(VaroCardReader::instance(), &VaroCardReader::newCardReaded,
                                             [&sinceRead] { sinceRead.start(); });
        const auto onFrame = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            if (!shown && sinceRead.isValid() && app->isAuthorized() && operatorLabel->isVisible()) {
                shown = true;
                took = double(sinceRead.nsecsElapsed()) / 1e6;
            }
        });
        program.presentCard(card);
        const QDeadlineTimer deadline(10000);
        while (!shown && !deadline.hasExpired())
            QTest::qWait(5);
        QObject::disconnect(onRead);
        QObject::disconnect(onFrame);
        if (took >= 0)
            times.append(took);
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

    app->updateSessionTime();
    idle(window, idleSeconds, "signed-in");
    return 0;
}

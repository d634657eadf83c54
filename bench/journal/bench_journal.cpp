// Figures of the two journal pages on the real scene against the stand-in server, run under X (xvfb-run) for
// real frames:
//  - the checkpoint journal page, three columns, under a stream of passages (default 20 per second for 30 s);
//  - the people page over a campus of 50,000 people, filtered by typing surname prefixes.
// The GUI thread's stalls are measured as the time spent in each top-level event dispatch (frames, network
// replies, server notifications, timers, input): the longest one per passage and per keystroke is the stall
// that event caused, and the totals by kind of dispatch show where the time goes. Each frame is split into
// its steps from the window's own signals: on the GUI thread animations and polish, then the wait until the
// render thread takes the frame (it may still be drawing the previous one) and the sync; on the render thread
// the drawing and the buffer swap. A window with nothing but a moving rectangle, drawn first, gives the
// floor: what one frame of that size costs this machine's renderer at all (the program's choice: OpenGL, or
// Qt Quick's software renderer on a machine without a graphics card). Goal: no stall above one frame (16
// ms).
//
//   bench_journal [passages per second, default 20] [seconds, default 30] [people, default 50000]
#include "checkpointjournalapimodel.h"
#include "clientinzonesapimodel.h"
#include "scenedriver.h"
#include "sceneprogram.h"
#include "securityqmlapp.h"
#include "vezudedestartup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMutex>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// One top-level dispatch of the GUI thread's event loop.
struct Dispatch
{
    qint64 startNs;
    qint64 durationNs;
    int kind;
};

// Times every top-level event dispatch of the GUI thread; nested ones (an event sent while handling another)
// belong to the outer one.
class BenchApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Other threads (the server link, HTTP, image loading) deliver their own events through here too.
        if (QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        if (depth_ > 0 || !recording_) {
            ++depth_;
            const bool result = QGuiApplication::notify(receiver, event);
            --depth_;
            return result;
        }
        // Named before the dispatch: a deferred delete ends the receiver.
        const int kind = kindOf(receiver, event);
        const qint64 start = clock_.nsecsElapsed();
        ++depth_;
        const bool result = QGuiApplication::notify(receiver, event);
        --depth_;
        dispatches_.push_back({start, clock_.nsecsElapsed() - start, kind});
        return result;
    }

    void startRecording()
    {
        dispatches_.clear();
        recording_ = true;
    }
    void stopRecording() { recording_ = false; }
    qint64 now() const { return clock_.nsecsElapsed(); }
    const std::vector<Dispatch>& dispatches() const { return dispatches_; }
    QString kindName(int kind) const { return kinds_.at(kind); }

    void startClock() { clock_.start(); }

private:
    int kindOf(QObject* receiver, QEvent* event)
    {
        static const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        const char* typeName = types.valueToKey(event->type());
        QString name = QString::fromLatin1(receiver->metaObject()->className());
        // QML types carry a generated suffix; the type is enough.
        name = name.section(QStringLiteral("_QML"), 0, 0);
        // A server reply is told by what it asked for.
        if (const auto* reply = qobject_cast<QNetworkReply*>(receiver))
            name += QLatin1Char(' ') + reply->url().path().section(QLatin1Char('/'), -2, -2);
        name +=
            QLatin1Char('/') + (typeName ? QString::fromLatin1(typeName) : QString::number(event->type()));
        int kind = kindIndex_.value(name, -1);
        if (kind < 0) {
            kind = int(kinds_.size());
            kinds_.append(name);
            kindIndex_.insert(name, kind);
        }
        return kind;
    }

    QElapsedTimer clock_;
    int depth_ = 0;
    bool recording_ = false;
    std::vector<Dispatch> dispatches_;
    QStringList kinds_;
    QHash<QString, int> kindIndex_;
};

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5)));
}

// Timestamps of the window's frame steps, from whichever thread emits them (the render thread, or the GUI
// thread under the basic render loop).
class FrameClock
{
public:
    enum Step
    {
        Animated,
        SyncStart,
        SyncEnd,
        DrawStart,
        DrawEnd
    };

    FrameClock(QQuickWindow* window, const BenchApplication& app)
        : app_(app)
    {
        const auto mark = [this](Step step) {
            return [this, step] {
                const QMutexLocker locker(&mutex_);
                if (recording_)
                    marks_.push_back({step, app_.now()});
                if (step == SyncStart)
                    threaded_ = QThread::currentThread() != app_.thread();
            };
        };
        connections_ = {QObject::connect(window, &QQuickWindow::afterAnimating, window, mark(Animated),
                                         Qt::DirectConnection),
                        QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, mark(SyncStart),
                                         Qt::DirectConnection),
                        QObject::connect(window, &QQuickWindow::afterSynchronizing, window, mark(SyncEnd),
                                         Qt::DirectConnection),
                        QObject::connect(window, &QQuickWindow::beforeFrameBegin, window, mark(DrawStart),
                                         Qt::DirectConnection),
                        QObject::connect(window, &QQuickWindow::afterFrameEnd, window, mark(DrawEnd),
                                         Qt::DirectConnection)};
    }
    ~FrameClock()
    {
        for (const QMetaObject::Connection& connection : connections_)
            QObject::disconnect(connection);
    }

    void start()
    {
        const QMutexLocker locker(&mutex_);
        marks_.clear();
        recording_ = true;
    }
    void stop()
    {
        const QMutexLocker locker(&mutex_);
        recording_ = false;
    }

    struct Steps
    {
        int frames = 0;
        bool threaded = false;
        // Per frame, in ms: GUI thread from the animations to the sync request, the part of it spent waiting
        // for the render thread to finish the frame before, the sync itself; render thread drawing and swap.
        std::vector<double> polish, waiting, sync, draw;
    };

    Steps steps() const
    {
        const QMutexLocker locker(&mutex_);
        Steps result;
        result.threaded = threaded_;
        qint64 animated = -1;
        qint64 drawStart = -1;
        qint64 syncStart = -1;
        // The drawing of the frame before: the render thread cannot take a new frame until it is done.
        qint64 lastDrawStart = -1;
        qint64 lastDrawEnd = -1;
        for (const Mark& mark : marks_) {
            switch (mark.step) {
            case Animated:
                animated = mark.ns;
                break;
            case SyncStart:
                syncStart = mark.ns;
                if (animated >= 0) {
                    const qint64 asked = syncStart - animated;
                    const qint64 overlap = lastDrawEnd > animated ? std::min(lastDrawEnd, syncStart) -
                                                                        std::max(lastDrawStart, animated)
                                                                  : 0;
                    result.waiting.push_back(ms(std::max<qint64>(0, overlap)));
                    result.polish.push_back(ms(asked - std::max<qint64>(0, overlap)));
                    animated = -1;
                }
                break;
            case SyncEnd:
                if (syncStart >= 0)
                    result.sync.push_back(ms(mark.ns - syncStart));
                syncStart = -1;
                break;
            case DrawStart:
                drawStart = mark.ns;
                break;
            case DrawEnd:
                if (drawStart >= 0) {
                    result.draw.push_back(ms(mark.ns - drawStart));
                    ++result.frames;
                    lastDrawStart = drawStart;
                    lastDrawEnd = mark.ns;
                }
                drawStart = -1;
                break;
            }
        }
        return result;
    }

private:
    struct Mark
    {
        Step step;
        qint64 ns;
    };
    const BenchApplication& app_;
    mutable QMutex mutex_;
    std::vector<Mark> marks_;
    bool recording_ = false;
    bool threaded_ = false;
    QList<QMetaObject::Connection> connections_;
};

void printSeries(const char* what, const std::vector<double>& values)
{
    double total = 0;
    for (double value : values)
        total += value;
    std::printf("    %-62s median %5.1f ms, p95 %5.1f ms, longest %5.1f ms, total %7.0f ms\n", what,
                percentile(values, 0.5), percentile(values, 0.95),
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()), total);
}

void printFrames(const FrameClock& clock)
{
    const FrameClock::Steps steps = clock.steps();
    std::printf("  %d frames; the scene is drawn %s; per frame:\n", steps.frames,
                steps.threaded ? "on the render thread (threaded render loop)"
                               : "on the GUI thread (basic render loop)");
    printSeries("GUI thread: animations and polish", steps.polish);
    printSeries("GUI thread: waiting for the render thread to finish a frame", steps.waiting);
    printSeries("GUI thread blocked: sync of the scene to the render thread", steps.sync);
    printSeries(steps.threaded ? "render thread: drawing and swap" : "GUI thread: drawing and swap",
                steps.draw);
}

// Every item named `name` in the visual tree under `item` (delegates and repeated items are not QObject
// children of their view).
void findAllInTree(QQuickItem* item, const QString& name, QList<QQuickItem*>* found)
{
    if (!item)
        return;
    if (item->objectName() == name)
        found->append(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        findAllInTree(child, name, found);
}

// Median time to draw one frame of the window as it stands, frames drawn back to back.
double drawCost(QQuickWindow* window, FrameClock& clock)
{
    const auto again = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [window] { window->update(); }, Qt::QueuedConnection);
    window->update();
    QTest::qWait(300);
    clock.start();
    QTest::qWait(1500);
    clock.stop();
    QObject::disconnect(again);
    return percentile(clock.steps().draw, 0.5);
}

// What each part of the window adds to the drawing of a frame: the cost with the part left out, against the
// whole. A part is left out by opacity, which the scene graph skips like a hidden item, so that nothing in
// the scene reacts to it (hiding re-checks the statistics panel's line, clears the first letter...).
void printDrawCostByPart(QQuickWindow* window, FrameClock& clock,
                         const QList<std::pair<QString, QList<QQuickItem*>>>& parts)
{
    const double whole = drawCost(window, clock);
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        // It redraws only what changed, which on a still page is nothing: there are no parts to weigh.
        std::printf("  drawing one frame of the still page: %.1f ms (the software renderer redraws only what "
                    "changed)\n",
                    whole);
        return;
    }
    std::printf("  drawing one frame of the still page: %.1f ms; with a part left out:\n", whole);
    for (const auto& [name, items] : parts) {
        QList<qreal> opacities;
        for (QQuickItem* item : items) {
            opacities.append(item->opacity());
            item->setOpacity(0);
        }
        const double without = drawCost(window, clock);
        for (int i = 0; i < items.size(); ++i)
            items.at(i)->setOpacity(opacities.at(i));
        std::printf("    %-40s %6.1f ms (the part costs %.1f ms)\n", qPrintable(name), without,
                    whole - without);
    }
}

// The longest dispatch from each mark to the next one (the last until `end`).
std::vector<double> stallsPerMark(const std::vector<Dispatch>& dispatches, const std::vector<qint64>& marks,
                                  qint64 end)
{
    std::vector<double> stalls(marks.size(), 0.0);
    size_t mark = 0;
    for (const Dispatch& dispatch : dispatches) {
        while (mark + 1 < marks.size() && dispatch.startNs >= marks.at(mark + 1))
            ++mark;
        if (marks.empty() || dispatch.startNs < marks.front() || dispatch.startNs >= end)
            continue;
        stalls[mark] = std::max(stalls[mark], ms(dispatch.durationNs));
    }
    return stalls;
}

void printStalls(const char* what, const std::vector<double>& stalls)
{
    const long over = std::count_if(stalls.begin(), stalls.end(), [](double s) { return s > 16.0; });
    std::printf("  longest GUI-thread stall per %s: max %.1f ms, p99 %.1f ms, p95 %.1f ms, median %.1f ms;"
                " %ld of %zu above 16 ms\n",
                what, stalls.empty() ? 0.0 : *std::max_element(stalls.begin(), stalls.end()),
                percentile(stalls, 0.99), percentile(stalls, 0.95), percentile(stalls, 0.5), over,
                stalls.size());
}

void printWhereTimeGoes(const BenchApplication& app, qint64 wallNs)
{
    struct Total
    {
        qint64 ns = 0;
        qint64 maxNs = 0;
        int count = 0;
    };
    QHash<int, Total> totals;
    qint64 busy = 0;
    for (const Dispatch& dispatch : app.dispatches()) {
        Total& total = totals[dispatch.kind];
        total.ns += dispatch.durationNs;
        total.maxNs = std::max(total.maxNs, dispatch.durationNs);
        ++total.count;
        busy += dispatch.durationNs;
    }
    std::vector<std::pair<int, Total>> sorted(totals.keyValueBegin(), totals.keyValueEnd());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.ns > b.second.ns; });
    std::printf("  GUI thread busy %.0f ms of %.0f ms (%.1f %%); by kind of dispatch:\n", ms(busy),
                ms(wallNs), 100.0 * double(busy) / double(wallNs));
    for (size_t i = 0; i < std::min<size_t>(8, sorted.size()); ++i) {
        const Total& total = sorted.at(i).second;
        std::printf("    %-58s %7.1f ms in %6d, longest %6.2f ms\n",
                    qPrintable(app.kindName(sorted.at(i).first)), ms(total.ns), total.count, ms(total.maxNs));
    }
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < timeoutMs)
        QTest::qWait(20);
    return condition();
}
} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    BenchApplication application(argc, argv);
    application.startClock();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = QCoreApplication::arguments();
    const double rate = arguments.size() > 1 ? arguments.at(1).toDouble() : 20.0;
    const int seconds = arguments.size() > 2 ? arguments.at(2).toInt() : 30;
    const int people = arguments.size() > 3 ? arguments.at(3).toInt() : 50000;

    // The program's renderer for this machine, already for the floor.
    VezudedeStartup::chooseRenderer();
    {
        // The floor: a window of the same size with one moving rectangle and nothing else.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nWindow { width: 1920; height: 1080; visible: true; color: \"#e0e0e0\"\n"
            "  Rectangle { width: 200; height: 200; color: \"steelblue\"\n"
            "    NumberAnimation on x { from: 0; to: 1700; duration: 2000; loops: Animation.Infinite }"
            " } }\n",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        auto* bare = qobject_cast<QQuickWindow*>(root.get());
        if (!bare) {
            std::fprintf(stderr, "bench_journal: %s\n", qPrintable(component.errorString()));
            return 1;
        }
        FrameClock clock(bare, application);
        QTest::qWait(1000);
        clock.start();
        QTest::qWait(3000);
        clock.stop();
        std::printf("floor: a %dx%d window with one moving rectangle for 3 s, drawn by %s\n", bare->width(),
                    bare->height(),
                    bare->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                        ? "Qt Quick's software renderer (only what changed is redrawn)"
                        : "OpenGL");
        printFrames(clock);
    }

    SceneProgram program;
    program.server().setClients(people);
    QString error;
    QElapsedTimer startUp;
    startUp.start();
    if (!program.start(&error)) {
        std::fprintf(stderr, "bench_journal: %s\n", qPrintable(error));
        return 1;
    }
    SceneDriver driver(program.engine());
    QQuickWindow* window = program.window();
    driver.setWindow(window);
    window->showNormal();
    window->setGeometry(0, 0, 1920, 1080);
    std::printf("platform %s, window %dx%d, %d people, started in %.1f s\n",
                qPrintable(QGuiApplication::platformName()), window->width(), window->height(), people,
                double(startUp.elapsed()) / 1000.0);

    VezudedeQmlApp* app = program.app();
    app->authByPin(program.guard(1).value("pin").toString());
    if (!waitFor([app] { return app->isAuthorized(); }, 10000)) {
        std::fprintf(stderr, "bench_journal: the guard was not signed in\n");
        return 1;
    }
    app->setMaxSessionTimeout(3600);
    app->setMaxDefaultPageTimeoutMs(3600 * 1000);

    // Journal page under a passage stream.
    QList<CheckPointJournalApiModel*> journals;
    for (int i = 0; i < 3; ++i) {
        QQuickItem* column = driver.item(QStringLiteral("journalColumnPrefix"), QString::number(i));
        if (!column || !waitFor([column] { return column->property("count").toInt() > 0; }, 10000)) {
            std::fprintf(stderr, "bench_journal: journal column %d missing or empty\n", i);
            return 1;
        }
        journals.append(
            qobject_cast<CheckPointJournalApiModel*>(column->property("journalModel").value<QObject*>()));
    }
    QTest::qWait(1500);
    {
        QList<QQuickItem*> columns;
        QList<QQuickItem*> photos;
        for (int i = 0; i < 3; ++i) {
            columns.append(driver.item(QStringLiteral("journalColumnPrefix"), QString::number(i)));
            findAllInTree(columns.last(), driver.name(QStringLiteral("journalRowPhoto")), &photos);
        }
        QList<QQuickItem*> panels;
        findAllInTree(driver.item(QStringLiteral("journalPage")),
                      driver.name(QStringLiteral("statisticPanel")), &panels);
        FrameClock clock(window, application);
        std::printf("\njournal page before the stream:\n");
        printDrawCostByPart(window, clock,
                            {{QStringLiteral("header"), {driver.item(QStringLiteral("header"))}},
                             {QStringLiteral("footer"), {driver.item(QStringLiteral("footer"))}},
                             {QStringLiteral("statistics panel"), panels},
                             {QStringLiteral("journal rows' photos"), photos},
                             {QStringLiteral("journal columns"), columns}});
    }
    std::vector<qint64> passages;
    for (CheckPointJournalApiModel* journal : std::as_const(journals))
        QObject::connect(journal, &CheckPointJournalApiModel::newDataInserted,
                         [&passages, &application] { passages.push_back(application.now()); });
    // Counted on the thread that swaps.
    std::atomic<int> frames = 0;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);
    FrameClock frameClock(window, application);

    const int count = int(rate * seconds);
    application.startRecording();
    frameClock.start();
    const qint64 streamStart = application.now();
    const QJsonObject stream = program.server().control(QStringLiteral("/control/passage_stream"),
                                                        {{"rate", rate}, {"count", count}});
    if (stream.isEmpty()) {
        std::fprintf(stderr, "bench_journal: %s\n", qPrintable(program.server().errorString()));
        return 1;
    }
    waitFor([&passages, count] { return int(passages.size()) >= count; }, (seconds + 10) * 1000);
    QTest::qWait(500);
    application.stopRecording();
    frameClock.stop();
    const qint64 streamEnd = application.now();
    std::printf("\njournal page, 3 columns, %.0f passages/s for %d s: %zu of %d passages shown, %d frames"
                " (%.2f frames per passage)\n",
                rate, seconds, passages.size(), count, frames.load(),
                passages.empty() ? 0.0 : double(frames) / double(passages.size()));
    printStalls("passage", stallsPerMark(application.dispatches(), passages, streamEnd));
    printWhereTimeGoes(application, streamEnd - streamStart);
    printFrames(frameClock);

    // People page: surname prefixes typed into the filter over every student of the campus.
    QQuickItem* pageButton = driver.item(QStringLiteral("pageButtonPrefix"), QStringLiteral("4"));
    driver.click(pageButton);
    QQuickItem* view = driver.item(QStringLiteral("peopleView"));
    auto* model = qobject_cast<ClientInZonesApiModel*>(view->property("peopleModel").value<QObject*>());
    QQuickItem* panel = nullptr;
    for (QQuickItem* item = driver.item(QStringLiteral("peoplePage")); item && !panel;) {
        const QList<QQuickItem*> found =
            item->findChildren<QQuickItem*>(driver.name(QStringLiteral("statisticPanel")));
        panel = found.isEmpty() ? nullptr : found.first();
        break;
    }
    QQuickItem* students = panel ? panel->findChild<QQuickItem*>(
                                       driver.name(QStringLiteral("statisticButtonPrefix")) + "allStudents")
                                 : nullptr;
    if (!model || !students || !driver.click(students) ||
        !waitFor([model] { return !model->isLoading() && model->count() > 0; }, 20000)) {
        std::fprintf(stderr, "bench_journal: the people page did not list the students\n");
        return 1;
    }
    QTest::qWait(1000);
    const QString surname = model->get(model->count() / 2).value(QStringLiteral("fullName")).toString();
    const QString prefix = surname.left(std::min<qsizetype>(
        5, surname.indexOf(QLatin1Char(' ')) > 0 ? surname.indexOf(QLatin1Char(' ')) : surname.size()));
    QQuickItem* filter = driver.item(QStringLiteral("peopleFilter"));
    if (!driver.click(filter) || !waitFor([filter] { return filter->hasActiveFocus(); }, 5000)) {
        std::fprintf(stderr, "bench_journal: the filter field took no focus\n");
        return 1;
    }
    QTest::qWait(200);
    frames = 0;
    std::vector<qint64> keystrokes;
    int loads = 0;
    const auto loaded = QObject::connect(model, &ClientInZonesApiModel::refreshed, [&loads] { ++loads; });
    application.startRecording();
    frameClock.start();
    const qint64 typingStart = application.now();
    for (int round = 0; round < 5; ++round) {
        for (const QChar character : prefix) {
            keystrokes.push_back(application.now());
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(character), Qt::NoModifier);
            QTest::qWait(150);
        }
        for (int i = 0; i < prefix.size(); ++i) {
            keystrokes.push_back(application.now());
            QTest::keyClick(window, Qt::Key_Backspace);
            QTest::qWait(150);
        }
    }
    waitFor([model] { return !model->isLoading(); }, 10000);
    QTest::qWait(500);
    application.stopRecording();
    frameClock.stop();
    QObject::disconnect(loaded);
    const qint64 typingEnd = application.now();
    std::printf("\npeople page, %d people, %lld students listed before typing, prefix \"%s\" typed and erased"
                " 5 times: %zu keystrokes, %d lists loaded, %d frames (%.2f per keystroke)\n",
                people, static_cast<long long>(model->count()), qPrintable(prefix), keystrokes.size(), loads,
                frames.load(), double(frames) / double(keystrokes.size()));
    printStalls("keystroke", stallsPerMark(application.dispatches(), keystrokes, typingEnd));
    printWhereTimeGoes(application, typingEnd - typingStart);
    printFrames(frameClock);
    {
        FrameClock clock(window, application);
        QList<QQuickItem*> panels;
        findAllInTree(driver.item(QStringLiteral("peoplePage")),
                      driver.name(QStringLiteral("statisticPanel")), &panels);
        std::printf("\npeople page after typing:\n");
        printDrawCostByPart(window, clock,
                            {{QStringLiteral("header"), {driver.item(QStringLiteral("header"))}},
                             {QStringLiteral("footer"), {driver.item(QStringLiteral("footer"))}},
                             {QStringLiteral("statistics panel"), panels},
                             {QStringLiteral("first letters"), {driver.item(QStringLiteral("firstLetters"))}},
                             {QStringLiteral("people table"), {driver.item(QStringLiteral("peopleTable"))}}});
    }
    return 0;
}

// Figures of the two journal pages on the real scene against the stand-in server, run under X (xvfb-run) for
// real frames:
//  - the checkpoint journal page, three columns, under a stream of passages (default 20 per second for 30 s);
//  - the people page over a campus of 50,000 people, filtered by typing surname prefixes.
// The GUI thread's stalls are measured as the time spent in each top-level event dispatch (frames, network
// replies, server notifications, timers, input): the longest one per passage and per keystroke is the stall
// that event caused, and the totals by kind of dispatch show where the time goes. Goal: no stall above one
// frame (16 ms).
//
//   bench_journal [passages per second, default 20] [seconds, default 30] [people, default 50000]
#include "checkpointjournalapimodel.h"
#include "clientinzonesapimodel.h"
#include "scenedriver.h"
#include "sceneprogram.h"
#include "securityqmlapp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QJsonObject>
#include <QMetaEnum>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cstdio>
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
    std::vector<qint64> passages;
    for (CheckPointJournalApiModel* journal : std::as_const(journals))
        QObject::connect(journal, &CheckPointJournalApiModel::newDataInserted,
                         [&passages, &application] { passages.push_back(application.now()); });
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });

    const int count = int(rate * seconds);
    application.startRecording();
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
    const qint64 streamEnd = application.now();
    std::printf("\njournal page, 3 columns, %.0f passages/s for %d s: %zu of %d passages shown, %d frames"
                " (%.2f frames per passage)\n",
                rate, seconds, passages.size(), count, frames,
                passages.empty() ? 0.0 : double(frames) / double(passages.size()));
    printStalls("passage", stallsPerMark(application.dispatches(), passages, streamEnd));
    printWhereTimeGoes(application, streamEnd - streamStart);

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
    driver.click(filter);
    QTest::qWait(200);
    frames = 0;
    std::vector<qint64> keystrokes;
    int loads = 0;
    const auto loaded = QObject::connect(model, &ClientInZonesApiModel::refreshed, [&loads] { ++loads; });
    application.startRecording();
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
    QObject::disconnect(loaded);
    const qint64 typingEnd = application.now();
    std::printf("\npeople page, %d people, %lld students listed before typing, prefix \"%s\" typed and erased"
                " 5 times: %zu keystrokes, %d lists loaded, %d frames\n",
                people, static_cast<long long>(model->count()), qPrintable(prefix), keystrokes.size(), loads,
                frames);
    printStalls("keystroke", stallsPerMark(application.dispatches(), keystrokes, typingEnd));
    printWhereTimeGoes(application, typingEnd - typingStart);
    return 0;
}

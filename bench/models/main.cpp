// The scene's server-backed models against a stand-in server seeded like a large campus (by default 50,000
// people and 100,000 journal events, and a few thousand memos, passes and groups): time to first rows, time
// to apply one notification, filter time per keystroke, the longest stall of the event loop meanwhile, and
// the memory the loaded models hold. The models talk to the real HTTP API and WebSocket of the server.
//
//   bench_models [people=50000] [journal_events=100000] [memos=2000] [cards=2000] [groups=500] [runs=5]

#include "appserverprocess.h"
#include "checkpointjournalapimodel.h"
#include "clientcodifiersmodel.h"
#include "clientinzonesapimodel.h"
#include "codifierapimodel.h"
#include "guestgroupfilteredmodel.h"
#include "guestgroupmodel.h"
#include "guestmemofilteredmodel.h"
#include "guestmemomodel.h"
#include "guesttemporarycardfilteredmodel.h"
#include "guesttemporarycardmodel.h"
#include "jsonrpcrequest.h"
#include "varobaseapiobject.h"
#include "varowebsocketconnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <unistd.h>

namespace {
// Writes to stderr, so a failure doesn't mix with the figures on stdout, and returns 1 so that
// main can report and leave in one statement.
int fail(const QString& text)
{
    std::fprintf(stderr, "bench_models: %s\n", qPrintable(text));
    return 1;
}

// Prints one result line and flushes it at once. Stdout is fully buffered when it goes to a file
// or a pipe, so without the flush nothing would show until the buffer filled during a run that can
// last many minutes.
void line(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// Resident memory of this process in bytes, or 0 when the proc file can't be read. Callers use
// differences between two calls, so the calls must bracket the loading of exactly the model being
// measured.
qint64 residentBytes()
{
    // Freed parse buffers go back first, so that the figure is what the models keep.
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field of statm is the resident size counted in pages, hence the multiplication:
    // 25,600 pages of 4,096 bytes are 100 MiB.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

QString mib(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

// The longest time the event loop went without running a 1 ms timer: what a guard would feel as a frozen
// screen while the models work.
class StallMeter : public QObject
{
public:
    // The timer is set to fire every millisecond, and each tick measures the gap since the
    // previous one. Ticks at 1, 2 and 42 ms give a longest gap of 40 ms, which means that
    // something held the event loop for about that long. A quiet loop still reads about 1 ms, so
    // that is the floor of the figure and not a stall.
    StallMeter()
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    // Resets the state of an earlier measurement. m_last is 0 because the clock restarts here, so
    // the first gap is counted from this call.
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The gap between the last tick and this call is counted too. If the loop was blocked right up
    // to the stop, no tick came to record it, and the worst stall would otherwise be missed.
    double stopMs()
    {
        m_timer.stop();
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Clock reading at the last tick, in nanoseconds since start().
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Collects the samples of one measurement and sums them up as text. The unit is given only when
// printing, so the caller must add all values in that same unit.
struct Figures
{
    QList<double> values;
    void add(double value) { values.append(value); }
    QString text(const QString& unit) const
    {
        // Without samples there is no first or last element to read. This happens when a loop over
        // typed letters had nothing to type.
        if (values.isEmpty())
            return QStringLiteral("n/a");
        // Sorted as a copy, which leaves the samples in the order they were taken and lets the
        // method stay const.
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        // Percentiles are plain index picks with no interpolation. With 5 samples the median is
        // index 2 and the 90th percentile is index 5 * 9 / 10 = 4, which is also the maximum; it
        // takes more than 10 runs for the two to differ. With an even count the upper of the two
        // middle values is taken. The unit is %5 though it stands early in the text, because arg()
        // fills the lowest number first and the unit comes last.
        return QStringLiteral("median %1 %5, 90th percentile %2, min %3, max %4")
            .arg(sorted.at(sorted.size() / 2), 0, 'f', 2)
            .arg(sorted.at(std::min<qsizetype>(sorted.size() - 1, sorted.size() * 9 / 10)), 0, 'f', 2)
            .arg(sorted.first(), 0, 'f', 2)
            .arg(sorted.last(), 0, 'f', 2)
            .arg(unit);
    }
};

// refresh() to the first rows; the longest stall of the event loop meanwhile.
bool timeFirstRows(VaroBaseApiTableModel& model, double* ms, double* stallMs, double* refreshCallUs = nullptr)
{
    // The spy is attached before refresh() so that it listens from the start. Its wait() runs the
    // event loop, which lets the replies come in and the stall timer tick.
    QSignalSpy refreshed(&model, &VaroBaseApiTableModel::refreshed);
    StallMeter stall;
    stall.start();
    QElapsedTimer timer;
    timer.start();
    model.refresh();
    // Optional: the time spent inside the refresh() call itself, in microseconds, before control
    // returns to the event loop. It must be read before the wait below, which would add the
    // server's time.
    if (refreshCallUs)
        *refreshCallUs = double(timer.nsecsElapsed()) / 1e3;
    // Gives up after 60 seconds. Both times are still written then, so the caller has to look at
    // the result before using them.
    const bool ok = refreshed.wait(60000);
    *ms = double(timer.nsecsElapsed()) / 1e6;
    *stallMs = stall.stopMs();
    return ok;
}

// Pages in the rest of a model that has already been refreshed, the way a view scrolled to its end
// would. Returns false when a page is still loading at the ten-minute limit or when the model
// reports an error.
bool fetchAll(VaroBaseApiTableModel& model, double* stallMs)
{
    StallMeter stall;
    stall.start();
    QDeadlineTimer deadline(600000);
    while (!deadline.hasExpired()) {
        // One page at a time: while a request is under way the loop only lets events run, and asks
        // for the next page once loading is over.
        if (model.isLoading()) {
            QTest::qWait(1);
            continue;
        }
        // The root index stands for the table itself, and the model answers here whether it has
        // rows left to ask for.
        if (!model.canFetchMore(QModelIndex()))
            break;
        model.fetchMore(QModelIndex());
    }
    *stallMs = stall.stopMs();
    return !model.isLoading() && model.lastError().isEmpty();
}

// Linear search for the first row whose named role equals the value, or -1 if there is none. It
// builds the full role map of every row it passes, so on a large table it must stay outside the
// timed part.
int rowWith(const VaroBaseApiTableModel& model, const char* role, const QVariant& value)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.get(row).value(QLatin1String(role)) == value)
            return row;
    }
    return -1;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Debug and info messages are switched off because printing them would be timed along with the
    // models. Warnings and errors still come through.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const QStringList args = app.arguments();
    // Index 0 is the program's own path, so the arguments count from 1. A missing one takes the
    // fallback, while text that isn't a number becomes 0, as toInt() has it.
    const auto arg = [&args](int index, int fallback) {
        return args.size() > index ? args.at(index).toInt() : fallback;
    };
    const int people = arg(1, 50000);
    const int journalEvents = arg(2, 100000);
    const int memos = arg(3, 2000);
    const int cards = arg(4, 2000);
    const int groups = arg(5, 500);
    // At least one run, so that every loop over runs below takes a sample even if 0 or a negative
    // number is given.
    const int runs = std::max(1, arg(6, 5));

    AppServerProcess server;
    // The number of people is set before the start, whereas the other rows are added afterwards
    // through the control request. The seeding time printed below covers both.
    server.setClients(people);
    QElapsedTimer seedTimer;
    seedTimer.start();
    if (!server.start(1800000))
        return fail(server.errorString());
    const QJsonObject bulk = server.control(QStringLiteral("/control/model_bulk"),
                                            {{"journal_events", journalEvents},
                                             {"guest_memos", memos},
                                             {"temporary_cards", cards},
                                             {"guest_groups", groups}},
                                            true, 1800000);
    // An empty answer counts as failure here, and the benchmark stops before it can measure a
    // store of the wrong size.
    if (bulk.isEmpty())
        return fail(QStringLiteral("bulk rows: ") + server.errorString());
    const QJsonObject demo = server.demo();
    line(QStringLiteral(
             "store: %1 people, %2 extra journal events, %3 memos, %4 passes, %5 groups (seeded in %6 s)")
             .arg(people)
             .arg(journalEvents)
             .arg(memos)
             .arg(cards)
             .arg(groups)
             .arg(double(seedTimer.elapsed()) / 1000.0, 0, 'f', 1));

    // The address and timeout are set globally before the first model exists, since none of the
    // models below is given an address of its own.
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(server.httpUrl());
    VaroBaseApiObject::setDefaultTimeout(60000);
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    connection->setUrl(server.wsUrl());
    connection->start();
    QDeadlineTimer connected(15000);
    // The connection is made by the event loop, so the wait has to run events and not just sleep.
    // The loop ends on success or after 15 seconds, which is why the state is asked once more
    // below.
    while (!connection->isConnected() && !connected.hasExpired())
        QTest::qWait(10);
    if (!connection->isConnected())
        return fail(QStringLiteral("no WebSocket connection"));

    QList<QUuid> zones;
    for (const QJsonValue& value : demo.value(QLatin1String("statistic_zone_id_list")).toArray())
        zones.append(QUuid::fromString(value.toString()));
    // Besides selecting the journal's rows, this list supplies the checkpoint for the passages
    // further down. They use its first entry, so it must not be empty.
    QList<QUuid> checkPoints;
    for (const QJsonValue& value : demo.value(QLatin1String("check_point_id_list")).toArray())
        checkPoints.append(QUuid::fromString(value.toString()));
    const QUuid zone = QUuid::fromString(demo.value(QLatin1String("entrance_zone_id")).toString());

    // --- Time to first rows ---------------------------------------------------------------------------
    line(QStringLiteral("\n== time to first rows (refresh() to the rows on screen), %1 runs ==").arg(runs));
    // One model setup to be timed. make returns a new, configured but not yet refreshed model, and
    // the caller owns it.
    struct FirstRowsCase
    {
        QString name;
        std::function<VaroBaseApiTableModel*()> make;
    };
    // The lambdas capture the id lists and the zone by reference, so they may run only while those
    // locals of main exist.
    const QList<FirstRowsCase> cases = {
        {QStringLiteral("journal, last 50 events of 4 checkpoints"),
         [&] {
             auto* model = new CheckPointJournalApiModel;
             model->setLimit(50);
             model->setCheckPointIdList(QVariant::fromValue(checkPoints));
             return model;
         }},
        {QStringLiteral("people inside the building, first page of 100"),
         [&] {
             auto* model = new ClientInZonesApiModel;
             model->setStatisticZoneIdList(QVariant::fromValue(zones));
             return model;
         }},
        {QStringLiteral("all staff with their places, first page of 100"),
         [&] {
             auto* model = new ClientInZonesApiModel;
             model->setStatisticZoneIdList(QVariant::fromValue(zones));
             model->setIsLoadOnlyInBuilding(false);
             model->setClientTypeId(QVariantList{7});
             return model;
         }},
        {QStringLiteral("everybody with their places, first page of 100"),
         [&] {
             auto* model = new ClientInZonesApiModel;
             model->setStatisticZoneIdList(QVariant::fromValue(zones));
             model->setIsLoadOnlyInBuilding(false);
             return model;
         }},
        {QStringLiteral("pass requests, first page of 100"),
         [&] {
             auto* model = new GuestMemoModel;
             model->setCurrentZoneId(zone);
             return model;
         }},
        {QStringLiteral("issued passes, first page of 100"),
         [&] {
             auto* model = new GuestTemporaryCardModel;
             model->setCurrentZoneId(zone);
             return model;
         }},
        {QStringLiteral("guest groups, first page of 100"),
         [&] {
             auto* model = new GuestGroupModel;
             model->setCurrentZoneId(zone);
             return model;
         }},
        {QStringLiteral("checkpoint choice (codifier)"),
         [&] {
             auto* model = new CodifierApiModel;
             model->setEntityName(QStringLiteral("check_point"));
             model->setIsNeedAddFirstEmptyRow(true);
             return model;
         }},
        {QStringLiteral("responsible employee choice"),
         [&] {
             auto* model = new ClientCodifiersModel;
             model->setEntityName(QStringLiteral("client_with_admin"));
             model->setFilterField(QStringLiteral("building_id"));
             model->setFilterValue(zone);
             return model;
         }},
    };
    for (const FirstRowsCase& entry : cases) {
        Figures times;
        Figures stalls;
        int rows = 0;
        // Each run builds a new model and destroys it at the end of the pass, so no run starts
        // with rows loaded by the one before. Making and configuring the model is outside the
        // timed part.
        for (int run = 0; run < runs; ++run) {
            std::unique_ptr<VaroBaseApiTableModel> model(entry.make());
            double ms = 0;
            double stall = 0;
            if (!timeFirstRows(*model, &ms, &stall))
                return fail(entry.name + QStringLiteral(": no rows: ") + model->lastError());
            times.add(ms);
            stalls.add(stall);
            // Overwritten by each run, so the printed row count is that of the last one.
            rows = model->rowCount();
        }
        line(QStringLiteral("%1 (%2 rows): %3; longest event-loop stall %4")
                 .arg(entry.name)
                 .arg(rows)
                 .arg(times.text(QStringLiteral("ms")), stalls.text(QStringLiteral("ms"))));
    }

    // --- Memory of loaded models ------------------------------------------------------------------------
    line(QStringLiteral("\n== memory of loaded models (growth of the resident set) =="));
    // Each figure below is the growth since the previous reading. The models are therefore locals
    // of main that stay loaded: destroying one in between would lower the next difference. They
    // are also needed loaded by the notification and filter measurements that follow.
    const qint64 baseline = residentBytes();
    CheckPointJournalApiModel journal;
    journal.setLimit(50);
    journal.setCheckPointIdList(QVariant::fromValue(checkPoints));
    double ms = 0;
    double stall = 0;
    timeFirstRows(journal, &ms, &stall);
    const qint64 afterJournal = residentBytes();
    line(QStringLiteral("journal, %1 rows: %2").arg(journal.rowCount()).arg(mib(afterJournal - baseline)));

    ClientInZonesApiModel everybody;
    everybody.setStatisticZoneIdList(QVariant::fromValue(zones));
    everybody.setIsLoadOnlyInBuilding(false);
    // Larger pages mean fewer round trips: 50,000 rows take 100 pages of 500. It has to be set
    // before the first refresh for that page to have this size too.
    everybody.setPageSize(500);
    // Covers the first page as well as the paging that follows, unlike the stall, which is
    // measured in two parts and joined by taking the larger.
    QElapsedTimer fullTimer;
    fullTimer.start();
    timeFirstRows(everybody, &ms, &stall);
    double fullStall = 0;
    if (!fetchAll(everybody, &fullStall))
        return fail(QStringLiteral("paging everybody in failed: ") + everybody.lastError());
    const double fullMs = double(fullTimer.elapsed());
    const qint64 afterEverybody = residentBytes();
    // Bytes per row is a whole-number division: a growth of 50 MiB over 50,000 rows prints as
    // 1048. The max() keeps an empty table from dividing by zero.
    line(QStringLiteral("everybody with their places, all %1 rows paged in (pages of 500 in %2 s, longest "
                        "stall %3 ms): %4, %5 bytes per row")
             .arg(everybody.rowCount())
             .arg(fullMs / 1000.0, 0, 'f', 1)
             .arg(std::max(stall, fullStall), 0, 'f', 1)
             .arg(mib(afterEverybody - afterJournal))
             .arg((afterEverybody - afterJournal) / std::max(1, everybody.rowCount())));

    GuestMemoModel memoModel;
    GuestTemporaryCardModel cardModel;
    GuestGroupModel groupModel;
    // Paging works through the common base class, but the zone setter is called on the concrete
    // types. For each model one of the three casts succeeds and the others give null. The zone
    // must be in place before the refresh.
    for (VaroBaseApiTableModel* model :
         std::initializer_list<VaroBaseApiTableModel*>{&memoModel, &cardModel, &groupModel}) {
        if (auto* memo = qobject_cast<GuestMemoModel*>(model))
            memo->setCurrentZoneId(zone);
        if (auto* card = qobject_cast<GuestTemporaryCardModel*>(model))
            card->setCurrentZoneId(zone);
        if (auto* group = qobject_cast<GuestGroupModel*>(model))
            group->setCurrentZoneId(zone);
        model->setPageSize(500);
        timeFirstRows(*model, &ms, &stall);
        if (!fetchAll(*model, &fullStall))
            return fail(QStringLiteral("paging the guest lists in failed"));
    }
    // Read once after all three lists are loaded, so their memory is reported as one sum.
    const qint64 afterGuests = residentBytes();
    line(QStringLiteral("pass requests %1 + issued passes %2 + groups %3 rows, all paged in: %4")
             .arg(memoModel.rowCount())
             .arg(cardModel.rowCount())
             .arg(groupModel.rowCount())
             .arg(mib(afterGuests - afterEverybody)));
    line(QStringLiteral("resident set of the benchmark process now: %1").arg(mib(afterGuests)));

    // --- One notification ----------------------------------------------------------------------------------
    line(QStringLiteral("\n== time to apply one notification (server push to the row changed), %1 runs ==")
             .arg(runs));
    // One clock for the sending and the arrival times, so that they can be subtracted from each
    // other.
    QElapsedTimer clock;
    clock.start();
    // Arrival of the first notification since the last reset, with 0 meaning none yet. Each run
    // sets it back to 0 before it triggers the event; later notifications of the same run don't
    // move it.
    qint64 arrivedNs = 0;
    QObject::connect(connection, &VaroWebSocketConnection::notification, &app,
                     [&](const QString&, const QJsonObject&) {
                         if (arrivedNs == 0)
                             arrivedNs = clock.nsecsElapsed();
                     });
    const QJsonArray guards = demo.value(QLatin1String("guards")).toArray();
    {
        Figures total;
        Figures model;
        // Lives across all runs and counts full resets. A count of 0 shows that the events were
        // applied as row changes, without the view having to rebuild itself.
        QSignalSpy reset(&journal, &QAbstractItemModel::modelReset);
        for (int run = 0; run < runs; ++run) {
            QSignalSpy inserted(&journal, &CheckPointJournalApiModel::newDataInserted);
            arrivedNs = 0;
            const qint64 sent = clock.nsecsElapsed();
            // The passages rotate through the first three guards: runs 0 to 4 use guards 0, 1, 2,
            // 0, 1. The checkpoint is one of those the journal was set to show.
            const QJsonObject event =
                server.passage({{"client_id", guards.at(run % 3).toObject().value("client_id")},
                                {"check_point_id", checkPoints.first().toString(QUuid::WithoutBraces)}});
            // An empty answer fails at once, without waiting ten seconds for a row that won't
            // come.
            if (event.isEmpty() || !inserted.wait(10000))
                return fail(QStringLiteral("journal event did not arrive"));
            const qint64 done = clock.nsecsElapsed();
            // The total also contains the request that causes the passage and the server's own
            // work; the second figure starts at the notification's arrival in this process.
            total.add(double(done - sent) / 1e6);
            model.add(double(done - arrivedNs) / 1e6);
        }
        line(QStringLiteral("journal, new event on top of 50: from the passage %1; from the notification's "
                            "arrival %2; model resets: %3")
                 .arg(total.text(QStringLiteral("ms")), model.text(QStringLiteral("ms")))
                 .arg(reset.count()));
    }
    {
        everybody.setIsAutoUpdate(true);
        Figures total;
        Figures model;
        QSignalSpy reset(&everybody, &QAbstractItemModel::modelReset);
        for (int run = 0; run < runs; ++run) {
            // Searched anew in each run: the person of the previous run is inside by now, so the
            // search finds somebody else who is still outside. It comes before the clock reading,
            // which keeps the scan of the table out of the result.
            const int row =
                rowWith(everybody, "clientStateType", int(ClientInZonesApiModel::ClientNotInBuilding));
            if (row < 0)
                return fail(QStringLiteral("nobody outside"));
            const QString clientId = everybody.get(row).value("clientId").toString();
            QSignalSpy changed(&everybody, &QAbstractItemModel::dataChanged);
            arrivedNs = 0;
            const qint64 sent = clock.nsecsElapsed();
            server.passage({{"client_id", clientId},
                            {"check_point_id", checkPoints.first().toString(QUuid::WithoutBraces)}});
            // dataChanged may be emitted for other rows, so the signal only wakes the loop early
            // and the value in the row decides. The 100 ms limit makes the loop look again even
            // without a signal.
            QDeadlineTimer deadline(10000);
            while (everybody.get(row).value("clientStateType").toInt() !=
                       ClientInZonesApiModel::ClientInBuilding &&
                   !deadline.hasExpired())
                changed.wait(100);
            if (deadline.hasExpired())
                return fail(QStringLiteral("a passage did not reach the people table"));
            const qint64 done = clock.nsecsElapsed();
            total.add(double(done - sent) / 1e6);
            model.add(double(done - arrivedNs) / 1e6);
        }
        line(QStringLiteral("people table of %1 rows, one person comes in: from the passage %2; from the "
                            "notification's arrival %3; model resets: %4")
                 .arg(everybody.rowCount())
                 .arg(total.text(QStringLiteral("ms")), model.text(QStringLiteral("ms")))
                 .arg(reset.count()));
    }
    {
        Figures total;
        QSignalSpy reset(&memoModel, &QAbstractItemModel::modelReset);
        for (int run = 0; run < runs; ++run) {
            // A different memo for each run, so the table needs at least as many rows as there are
            // runs.
            const int row = run;
            const QString memoId = memoModel.get(row).value("memoId").toString();
            // The new state must differ from the current one, or the wait below would end before
            // anything had changed. A memo in state 2 goes to 4, and one in another state goes to
            // 2.
            const int state = memoModel.get(row).value("guestMemoStateId").toInt() == 2 ? 4 : 2;
            QSignalSpy changed(&memoModel, &QAbstractItemModel::dataChanged);
            const qint64 sent = clock.nsecsElapsed();
            server.control(QStringLiteral("/control/guest_memo"),
                           {{"id", memoId}, {"guest_memo_state_id", state}});
            QDeadlineTimer deadline(10000);
            while (memoModel.get(row).value("guestMemoStateId").toInt() != state && !deadline.hasExpired())
                changed.wait(100);
            total.add(double(clock.nsecsElapsed() - sent) / 1e6);
        }
        line(QStringLiteral("pass requests of %1 rows, one memo changes state: %2; model resets: %3")
                 .arg(memoModel.rowCount())
                 .arg(total.text(QStringLiteral("ms")))
                 .arg(reset.count()));
    }

    // --- Filter per keystroke ------------------------------------------------------------------------------
    line(QStringLiteral("\n== filter time per keystroke =="));
    {
        // The people page asks the server for each keystroke; the GUI pays only for the call and the rows.
        const QString surname =
            everybody.get(everybody.rowCount() / 2).value("fullName").toString().section(' ', 0, 0);
        // A model of its own, so the fully loaded table stays as it is. It is kept across
        // keystrokes and runs, as a page would keep it while somebody types.
        ClientInZonesApiModel filtered;
        filtered.setStatisticZoneIdList(QVariant::fromValue(zones));
        filtered.setIsLoadOnlyInBuilding(false);
        filtered.setIsAutoUpdate(true);
        Figures toRows;
        Figures callUs;
        Figures stalls;
        for (int run = 0; run < runs; ++run) {
            // Each prefix is a refresh of its own: a surname of five letters gives five samples
            // per run, from one letter to the whole name.
            for (int length = 1; length <= surname.size(); ++length) {
                filtered.setSurnameFilter(surname.left(length).toLower());
                double rowsMs = 0;
                double stallMs = 0;
                double us = 0;
                if (!timeFirstRows(filtered, &rowsMs, &stallMs, &us))
                    return fail(QStringLiteral("surname filter failed"));
                toRows.add(rowsMs);
                callUs.add(us);
                stalls.add(stallMs);
            }
        }
        line(QStringLiteral(
                 "people table, surname \"%1\" typed in small letters over %2 people: rows on screen "
                 "%3; the GUI thread's part (setting the filter and refresh()) %4; longest stall %5")
                 .arg(surname)
                 .arg(people)
                 .arg(toRows.text(QStringLiteral("ms")), callUs.text(QStringLiteral("µs")),
                      stalls.text(QStringLiteral("ms"))));
    }
    // Pairs a loaded list with its text filter. Both pointers refer to locals of main and own
    // nothing.
    struct FilterCase
    {
        QString name;
        VaroBaseApiTableModel* source;
        TextFilteredModel* proxy;
    };
    GuestMemoFilteredModel memoFilter;
    GuestTemporaryCardFilteredModel cardFilter;
    GuestGroupFilteredModel groupFilter;
    const QList<FilterCase> filters = {{QStringLiteral("pass requests"), &memoModel, &memoFilter},
                                       {QStringLiteral("issued passes"), &cardModel, &cardFilter},
                                       {QStringLiteral("guest groups"), &groupModel, &groupFilter}};
    for (const FilterCase& entry : filters) {
        entry.proxy->setSourceModel(entry.source);
        // Takes the first line of the text in the first column, from a row a third of the way
        // down, so the full text is known to occur in the list. In upper case, a text with letters
        // finds its row only if the filter ignores case.
        const QString typed = entry.source->data(entry.source->index(entry.source->rowCount() / 3, 0))
                                  .toString()
                                  .section(QLatin1Char('\n'), 0, 0)
                                  .toUpper();
        Figures perKey;
        int shown = 0;
        for (int run = 0; run < runs; ++run) {
            // Typing the text, then deleting it letter by letter.
            for (int length = 1; length <= typed.size(); ++length) {
                QElapsedTimer timer;
                timer.start();
                // The rows are already in memory, so the call is timed directly, with no wait for
                // the event loop or the server.
                entry.proxy->setFilterString(typed.left(length));
                perKey.add(double(timer.nsecsElapsed()) / 1e3);
                // Counted when the whole text is typed, before the deleting starts, and outside
                // the timed part. This is the "left at the end" of the printed line.
                if (length == typed.size())
                    shown = entry.proxy->rowCount();
            }
            // Goes down to length 0, which sets an empty filter string again before the next run.
            // A text of three letters gives six samples per run: lengths 1, 2, 3 and then 2, 1, 0.
            for (int length = typed.size() - 1; length >= 0; --length) {
                QElapsedTimer timer;
                timer.start();
                entry.proxy->setFilterString(typed.left(length));
                perKey.add(double(timer.nsecsElapsed()) / 1e3);
            }
        }
        line(
            QStringLiteral("%1, \"%2\" typed and deleted over %3 rows (%4 left at the end): %5 per keystroke")
                .arg(entry.name, typed)
                .arg(entry.source->rowCount())
                .arg(shown)
                .arg(perKey.text(QStringLiteral("µs"))));
    }

    // The client side is closed first, while the server it talks to is still running.
    connection->stop();
    server.stop();
    return 0;
}

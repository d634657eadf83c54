// Key management on a large access-control database on the test PostgreSQL (VARO_TEST_PG_HOST / _PORT /
// _USER), made and dropped by the bench:
// - a KeyJournalModel refresh with 1,000 rows shown out of 50,000 journal events: what the GUI thread spends
//   (asking, the model reset with the new rows, the counters), and the reader's queries in the model's
//   thread;
// - one exit monitor pass with 2,000 keys in hand of 2,000 holders and 40,000 legacy passes, through the
//   legacy journal's stand-in over ODBC: the first pass writes the exits and returns it finds, the second
//   finds nothing new; each split as the pass logs it (access-control read, legacy journal, writes).
//
//   bench_keys [runs=10]

#include "keyjournalmodel.h"
#include "localsettingsfolder.h"
#include "outputmonitoringthread.h"
#include "rydbconnect.h"
#include "skuddatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {
int fail(const QString& text)
{
    std::fprintf(stderr, "bench_keys: %s\n", qPrintable(text));
    return 1;
}

void line(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QString passSummary;
QtMessageHandler previousHandler = nullptr;

void keepPassSummary(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("exit monitor pass:"))) {
        passSummary = message;
        return;
    }
    if (type != QtInfoMsg)
        previousHandler(type, context, message);
}

// 2,000 rooms with a key each, 2,500 people; 47,900 closed movements over 60 days (no claim decisions: those
// need the claim they answer), each key's last movement open (issued, out, moved or returned within ten
// days), 100 open claims.
const char* const journalSeed = R"SQL(
INSERT INTO skud.zones (id, zone_type, name, code) VALUES ('%1', 'building', 'Корпус журнала', 900);
INSERT INTO skud.zones (zone_type, name, building_id, sort)
    SELECT 'room', 'Аудитория ' || g, '%1', g FROM generate_series(1, 2000) g;
INSERT INTO skud.client (surname, name, patromic, phone, old_system_id)
    SELECT 'Фамилия' || g, 'Имя', 'Отчество', '+7 900 ' || g, 100000 + g FROM generate_series(1, 2500) g;
INSERT INTO skud.keys (zones_id) SELECT id FROM skud.zones WHERE building_id = '%1' AND zone_type = 'room';
WITH r AS (SELECT array_agg(id) a FROM skud.zones WHERE building_id = '%1' AND zone_type = 'room'),
     c AS (SELECT array_agg(id) a FROM skud.client)
INSERT INTO skud.key_moving_journal (event_date, event_date_end, event_type_id, zones_id, client_id)
    SELECT now() - g * interval '108 seconds' - interval '10 days', now() - g * interval '108 seconds',
           (ARRAY[1, 2, 1, 4, 5, 6, 8, 8])[1 + g % 8], r.a[1 + g % 2000], c.a[1 + g % 2500]
      FROM generate_series(1, 47900) g, r, c;
WITH c AS (SELECT array_agg(id) a FROM skud.client)
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - n * interval '7 minutes', (ARRAY[1, 1, 1, 5, 4, 8, 8, 1])[1 + n % 8], k.zones_id,
           c.a[1 + n % 2500], k.id
      FROM (SELECT id, zones_id, row_number() OVER (ORDER BY id) n FROM skud.keys) k, c;
WITH r AS (SELECT array_agg(id) a FROM skud.zones WHERE building_id = '%1' AND zone_type = 'room'),
     c AS (SELECT array_agg(id) a FROM skud.client)
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id)
    SELECT now() - g * interval '3 minutes', 2, r.a[1 + g * 7 % 2000], c.a[1 + g % 2500]
      FROM generate_series(1, 100) g, r, c;
ANALYZE;
)SQL";

// A second building: 2,000 keys in hand of 2,000 holders, issued three days ago; every twentieth key taken
// out an hour ago. Legacy journal: 19 passes a holder every six hours, and the latest: every tenth holder out
// half an hour ago (gone), those with a key out in five minutes ago (back), the rest in two hours ago.
const char* const monitorSeed = R"SQL(
INSERT INTO skud.zones (id, zone_type, name, code) VALUES ('%1', 'building', 'Корпус выходов', 901);
INSERT INTO skud.zones (zone_type, name, building_id, sort)
    SELECT 'room', 'Кабинет ' || g, '%1', g FROM generate_series(1, 2000) g;
INSERT INTO skud.client (surname, name, patromic, phone, old_system_id)
    SELECT 'Держатель' || g, 'Имя', 'Отчество', '+7 901 ' || g, 200000 + g FROM generate_series(1, 2000) g;
INSERT INTO skud.keys (zones_id) SELECT id FROM skud.zones WHERE building_id = '%1' AND zone_type = 'room';
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id)
    SELECT now() - interval '3 days', 1, k.zones_id, c.id, k.id
      FROM (SELECT id, zones_id, row_number() OVER (ORDER BY id) n FROM skud.keys
             WHERE zones_id IN (SELECT id FROM skud.zones WHERE building_id = '%1')) k
      JOIN skud.client c ON c.old_system_id = 200000 + k.n;
INSERT INTO skud.key_moving_journal (event_date, event_type_id, zones_id, client_id, keys_id, last_journal_id)
    SELECT now() - interval '1 hour', 5, k.zones_id, j.client_id, k.id, j.id
      FROM skud.keys k JOIN skud.key_moving_journal j ON j.id = k.last_key_moving_journal_id
      JOIN skud.client c ON c.id = j.client_id
     WHERE c.old_system_id BETWEEN 200001 AND 202000 AND c.old_system_id % 20 = 1;
ANALYZE;
)SQL";

const char* const legacySeed = R"SQL(
INSERT INTO dbo.Zones (Id, Name) VALUES (901, 'Корпус выходов');
INSERT INTO dbo.ChkPoint (Id, Description, EnterZone) VALUES (1, 'Главный вход', 901);
INSERT INTO dbo.door (Id, ChkPointId, Direction) VALUES (11, 1, true), (12, 1, false);
INSERT INTO dbo.Client (Id, Name) SELECT 200000 + g, 'Держатель' || g FROM generate_series(1, 2000) g;
INSERT INTO dbo.journal (ClientId, NumDoor, AttemptDate)
    SELECT 200000 + g, 11 + k % 2, localtimestamp - k * interval '6 hours'
      FROM generate_series(1, 2000) g, generate_series(1, 19) k;
INSERT INTO dbo.journal (ClientId, NumDoor, AttemptDate)
    SELECT 200000 + g, CASE WHEN g % 10 = 0 THEN 12 ELSE 11 END,
           localtimestamp - CASE WHEN g % 10 = 0 THEN interval '30 minutes'
                                 WHEN g % 20 = 1 THEN interval '5 minutes' ELSE interval '2 hours' END
      FROM generate_series(1, 2000) g;
ANALYZE;
)SQL";
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    const QString reason = SkudDatabase::unavailableReason(true);
    if (!reason.isEmpty())
        return fail(reason);
    LocalSettingsFolder folder;
    SkudDatabase db;
    if (!folder.initialize())
        return fail(QStringLiteral("no settings folder"));
    const QString failure = db.create(true);
    if (!failure.isEmpty())
        return fail(failure);
    if (!folder.write(db.settings()))
        return fail(QStringLiteral("can't write the settings"));

    QElapsedTimer seeding;
    seeding.start();
    const QUuid journalBuilding = QUuid::createUuid();
    const QUuid monitorBuilding = QUuid::createUuid();
    if (!SkudDatabase::exec(
            db.skud(), QString::fromUtf8(journalSeed).arg(journalBuilding.toString(QUuid::WithoutBraces))) ||
        !SkudDatabase::exec(
            db.skud(), QString::fromUtf8(monitorSeed).arg(monitorBuilding.toString(QUuid::WithoutBraces))) ||
        !SkudDatabase::exec(db.legacy(), QString::fromUtf8(legacySeed)))
        return fail(QStringLiteral("can't seed the databases"));
    line(QStringLiteral("seeded in %1 s: %2 journal events in the journal's building, %3 legacy passes")
             .arg(seeding.elapsed() / 1000.0, 0, 'f', 1)
             .arg(SkudDatabase::scalar(
                      db.skud(),
                      QStringLiteral("SELECT count(*) FROM skud.key_moving_journal j JOIN"
                                     " skud.zones z ON z.id = j.zones_id WHERE z.building_id = ?"),
                      {journalBuilding.toString(QUuid::WithoutBraces)})
                      .toInt())
             .arg(SkudDatabase::scalar(db.legacy(), QStringLiteral("SELECT count(*) FROM dbo.journal"))
                      .toInt()));

    // A refresh: the queries run in the model's thread; the GUI thread asks, and takes the result in (a model
    // reset when the rows changed, the counters). Measured from the GUI thread's side: the time to ask and
    // the longest single turn of its event loop until the result is in (the event that delivers it, its slot
    // and its clean-up), once with the rows as they were and once with a new claim on top, so that they
    // changed.
    {
        KeyJournalModel model;
        model.setCurrentZoneId(journalBuilding);
        model.setMaxTimeTimeoutMs(24 * 3600 * 1000); // no timed refresh during the runs
        QSignalSpy done(&model, &KeyJournalModel::refreshed);
        model.refreshData(); // connects and warms the server's caches
        if (!done.wait(60000))
            return fail(QStringLiteral("the journal did not refresh"));
        const QString building = journalBuilding.toString(QUuid::WithoutBraces);
        for (const bool change : {false, true}) {
            QList<double> totals, asks, stalls, applies, reads, waits;
            for (int i = 0; i < runs; ++i) {
                if (change &&
                    !SkudDatabase::exec(db.skud(),
                                        QStringLiteral("INSERT INTO skud.key_moving_journal (event_type_id,"
                                                       " zones_id, client_id) SELECT 2, z.id, c.id FROM"
                                                       " skud.zones z, skud.client c WHERE z.building_id = ?"
                                                       " AND z.zone_type = 'room' LIMIT 1"),
                                        {building}))
                    return fail(QStringLiteral("can't add a claim"));
                done.clear();
                QElapsedTimer clock;
                clock.start();
                model.refreshData();
                const qint64 asked = clock.nsecsElapsed();
                qint64 longest = 0;
                while (done.isEmpty() && clock.elapsed() < 60000) {
                    QElapsedTimer turn;
                    turn.start();
                    QCoreApplication::processEvents();
                    longest = qMax(longest, turn.nsecsElapsed());
                    if (done.isEmpty())
                        QThread::usleep(200);
                }
                if (done.isEmpty())
                    return fail(QStringLiteral("the journal did not refresh"));
                asks.append(asked / 1e6);
                stalls.append(longest / 1e6);
                totals.append((asked + longest) / 1e6);
                applies.append(model.lastApplyNs() / 1e6);
                reads.append(double(model.lastReadMs()));
                waits.append(clock.nsecsElapsed() / 1e6);
            }
            line(QStringLiteral(
                     "KeyJournalModel refresh, rows %1: %2 rows shown, counters all %3 / in hand %4 / "
                     "moved %5 / claims %6")
                     .arg(change ? QStringLiteral("changed") : QStringLiteral("unchanged"))
                     .arg(model.rowCount())
                     .arg(model.cntAll())
                     .arg(model.cntHand())
                     .arg(model.cntMoved())
                     .arg(model.cntZayav()));
            line(QStringLiteral(
                     "  GUI thread per refresh, median of %1: %2 ms (asking %3 ms; the longest event "
                     "loop turn %4 ms, of which taking the result in %5 ms); slowest %6 ms")
                     .arg(runs)
                     .arg(median(totals), 0, 'f', 2)
                     .arg(median(asks), 0, 'f', 2)
                     .arg(median(stalls), 0, 'f', 2)
                     .arg(median(applies), 0, 'f', 2)
                     .arg(*std::max_element(totals.begin(), totals.end()), 0, 'f', 2));
            line(QStringLiteral(
                     "  off the GUI thread: queries and row hashes %1 ms; from asking to the result in "
                     "%2 ms")
                     .arg(median(reads), 0, 'f', 1)
                     .arg(median(waits), 0, 'f', 1));
        }
    }
    if (QSqlDatabase::contains(RyDbConnect::mainConnectionName())) {
        QSqlDatabase::database(RyDbConnect::mainConnectionName(), false).close();
        QSqlDatabase::removeDatabase(RyDbConnect::mainConnectionName());
    }

    // Exit monitor passes.
    previousHandler = qInstallMessageHandler(keepPassSummary);
    for (const QString& which :
         {QStringLiteral("first pass (writes)"), QStringLiteral("second pass (nothing new)")}) {
        OutputMonitoringThread thread;
        thread.setCurrentZoneId(monitorBuilding);
        QSignalSpy finished(&thread, &QThread::finished);
        QSignalSpy announced(&thread, &OutputMonitoringThread::newOtputPeople);
        passSummary.clear();
        QElapsedTimer clock;
        clock.start();
        thread.start();
        if (!finished.wait(300000))
            return fail(QStringLiteral("the pass did not end"));
        const qint64 ms = clock.elapsed();
        const int lines = announced.isEmpty()
                              ? 0
                              : int(announced.at(0).at(0).toString().count(QStringLiteral(" с ключом ")));
        line(QStringLiteral("OutputMonitoringThread %1: %2 ms, %3 lines announced")
                 .arg(which)
                 .arg(ms)
                 .arg(lines));
        line(QStringLiteral("  ") + passSummary);
    }
    qInstallMessageHandler(previousHandler);
    return 0;
}

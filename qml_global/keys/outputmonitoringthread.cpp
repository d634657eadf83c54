/*
 * Compares the last movement of each key in hand with its holder's latest pass in the legacy
 * journal, and writes an exit or a return where the two disagree. The timer only starts the
 * thread; run() does the database work and carries the results from helper to helper in local
 * lists. Two members are filled early in a pass, the zone's legacy code and the query time-out,
 * and latestPasses() reads both, so it must come after them. Movements are written before they are
 * announced, because a refused one must not appear in the text.
 */
#include "outputmonitoringthread.h"

#include "keysqlquery.h"
#include "odbcstatement.h"
#include "settingshandler.h"
#include "varoclock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>

namespace {
// The journal, room and client are inner joins, so a key that lacks one of these rows is not
// listed. The building is the only parameter.
const QString keysSql = QStringLiteral(
    "SELECT k.id, k.zones_id as key_zone_id, z.code as key_zone_code,  z.name as room, j.id as journal_id, "
    "j.client_id, c.surname, c.name, c.patromic,\nc.phone, c.old_system_id, k.event_type_id, j.event_date, "
    "e.is_in_hand, e.is_issuance, e.is_return\nFROM skud.keys k\n"
    "LEFT JOIN skud.key_journal_event_type e ON e.id = k.event_type_id\n"
    "JOIN skud.key_moving_journal j ON j.id = k.last_key_moving_journal_id\n"
    "JOIN skud.rooms z On z.id = k.zones_id\nJOIN skud.client c ON c.id = j.client_id\n"
    "WHERE e.is_in_hand = true AND z.building_id = ?\nORDER BY c.id\n");

const QString zoneCodeSql = QStringLiteral("SELECT code FROM skud.zones WHERE id = ?");

// %1: one placeholder per legacy id.
const QString passesSql = QStringLiteral(
    "SELECT * FROM (\nSELECT ROW_NUMBER() OVER ( PARTITION BY c.Id ORDER BY j.AttemptDate DESC ) as row,\n"
    "j.ClientId, j.AttemptDate, z.id as zoneId, z.name as zoneName, ch.Description as prohod,\n"
    "d.Direction, j.Id as journalId\nFROM dbo.journal j\nLEFT JOIN dbo.door d ON d.id = j.NumDoor\n"
    "LEFT JOIN dbo.ChkPoint ch On ch.id = d.ChkPointId\nLEFT JOIN dbo.Zones z On z.Id = ch.EnterZone\n"
    "LEFT JOIN dbo.Client c ON c.Id = j.ClientId\n"
    "WHERE z.id = ? AND c.Id IN (%1) AND j.AttemptDate >= (GETDATE() - 3)\n) as f WHERE f.row = 1\n"
    "ORDER BY f.AttemptDate DESC\n");

// The placeholders stand for event type, room, client, the journal row being answered and the key;
// exitSql has the same order, so writeMovement() can serve both. The row is dated by the
// database's now(), not by the time of the pass at the checkpoint.
const QString returnSql = QStringLiteral(
    "INSERT INTO skud.key_moving_journal(event_date, event_type_id, zones_id, client_id, last_journal_id, "
    "keys_id)\n\t\t\t\t\t        VALUES (now(), ?, ?, ?, ?, ?);\n\t\t\t\t\t        ");

const QString exitSql = QStringLiteral(
    "INSERT INTO skud.key_moving_journal(event_date, event_type_id, zones_id, client_id, last_journal_id, "
    "keys_id)\n\t\t\t\t\t\t        VALUES (now(), ?, ?, ?, ?, ?);\n\t\t\t\t\t\t        ");

// SQL Server takes at most 2100 parameters in one statement.
constexpr int legacyIdsPerQuery = 1000;

// Bounds each statement of a pass, so that stopMonitoring() never waits on a server that stopped answering.
const QString statementTimeoutSql = QStringLiteral("SET statement_timeout = 60000");

// Counts key records, not holders: one holder with three keys and one with a single key give 4.
template <typename Group>
qsizetype count(const Group& group)
{
    qsizetype n = 0;
    for (const auto& records : group)
        n += records.size();
    return n;
}

// An empty name stands for a connection that was never made. No QSqlQuery may still use the
// connection when it is removed, so callers destroy or replace theirs first.
void removeConnection(const QString& name)
{
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

// On false the query still holds the error of this insert, which run() examines at once to tell a
// refusal from another failure.
bool writeMovement(QSqlQuery& skud, const QString& sql, int eventType, const QUuid& roomId,
                   const QUuid& clientId, const QUuid& journalId, const QUuid& keyId,
                   const char* failurePrefix)
{
    return KeySqlQuery::exec(skud, sql, {eventType, roomId, clientId, journalId, keyId}, failurePrefix);
}
} // namespace

OutputMonitoringThread::OutputMonitoringThread(QObject* parent)
    : SqlTaskThread(parent)
    , timer_(new QTimer(this))
{
    // The slot runs in the thread this object lives in, not in the one that executes run(), so the
    // ticks go on while a pass works.
    connect(timer_, &QTimer::timeout, this, &OutputMonitoringThread::onTimer);
}

OutputMonitoringThread::~OutputMonitoringThread()
{
    // A QThread destroyed while it runs ends the process.
    stopMonitoring();
}

void OutputMonitoringThread::startMonitoring()
{
    // The interval is turned into milliseconds, 300 s into 300000. The first pass comes one whole
    // interval after this call, and calling again starts the interval afresh.
    timer_->start(timeout_ * 1000);
}

void OutputMonitoringThread::stopMonitoring()
{
    // Stopped before the wait, so that no later tick starts another pass once this one has ended.
    timer_->stop();
    if (isRunning()) {
        quit();
        // run() enters no event loop that quit() could end, so the wait lasts until the pass has
        // returned by itself. The caller's thread is blocked for that time.
        wait();
    }
}

void OutputMonitoringThread::onTimer()
{
    if (!isRunning())
        start(QThread::InheritPriority);
}

// A failed query gives an empty list, which run() treats as no key in hand: the pass ends there
// without asking the legacy server.
QList<OutputMonitoringThread::KeyRecord> OutputMonitoringThread::keysInHand(QSqlQuery& skud)
{
    QList<KeyRecord> keys;
    if (!KeySqlQuery::exec(skud, keysSql, {currentZoneId_}, "error find people with keys: "))
        return keys;
    while (skud.next()) {
        KeyRecord key;
        key.keyId = skud.value(QStringLiteral("id")).toUuid();
        key.clientId = skud.value(QStringLiteral("client_id")).toUuid();
        key.room = skud.value(QStringLiteral("room")).toString();
        key.surname = skud.value(QStringLiteral("surname")).toString();
        key.name = skud.value(QStringLiteral("name")).toString();
        key.patromic = skud.value(QStringLiteral("patromic")).toString();
        key.phone = skud.value(QStringLiteral("phone")).toString();
        key.roomId = skud.value(QStringLiteral("key_zone_id")).toUuid();
        const QVariant oldSystemId = skud.value(QStringLiteral("old_system_id"));
        // A holder unknown to the legacy journal cannot be matched; leave them out of the id list.
        if (oldSystemId.isNull())
            continue;
        key.oldSystemId = oldSystemId.toLongLong();
        key.eventTypeId = skud.value(QStringLiteral("event_type_id")).toInt();
        key.journalId = skud.value(QStringLiteral("journal_id")).toUuid();
        key.eventDate = skud.value(QStringLiteral("event_date")).toDateTime();
        keys.append(key);
    }
    return keys;
}

void OutputMonitoringThread::readZoneMsCode(QSqlQuery& skud)
{
    KeySqlQuery::exec(skud, zoneCodeSql, {currentZoneId_}, "error get currentZoneMsCode: ");
    // The code of the zone in the access-control database serves as the zone id in the legacy
    // journal. No row, a failed query or a code that is not a number gives 0.
    currentZoneMsCode_ = skud.first() ? skud.value(0).toLongLong() : 0;
}

// Asks in batches: 2500 ids make three queries with 1000, 1000 and 500 ids, each with one more
// parameter for the zone. In each query ROW_NUMBER() keeps only a client's newest pass. As run()
// hands in each id once, the merged list has at most one pass for a holder.
QList<OutputMonitoringThread::LegacyPass> OutputMonitoringThread::latestPasses(QSqlQuery& legacy,
                                                                               const QList<qint64>& legacyIds)
{
    QList<LegacyPass> passes;
    for (qsizetype from = 0; from < legacyIds.size(); from += legacyIdsPerQuery) {
        const QList<qint64> ids = legacyIds.mid(from, legacyIdsPerQuery);
        QStringList placeholders;
        // The zone is bound first because its placeholder stands before the IN list in passesSql.
        QVariantList values{currentZoneMsCode_.load()};
        for (qint64 id : ids) {
            placeholders.append(QStringLiteral("?"));
            values.append(id);
        }
        const QString sql = passesSql.arg(placeholders.join(QStringLiteral(", ")));
        // A legacy server that stops answering, or a table locked there, holds the query (and
        // stopMonitoring(), which waits for the pass) no longer than its bound.
        const auto bound = [this](QSqlQuery& prepared) {
            // Without a handle the time-out is skipped, and a driver that rejects it only causes a
            // warning; the query runs in both cases.
            void* statement = OdbcStatement::handle(prepared);
            if (statement && !OdbcStatement::setQueryTimeout(statement, legacyQueryTimeout_))
                qWarning() << "the legacy journal's driver takes no query time-out";
        };
        const bool ok = KeySqlQuery::exec(legacy, sql, values, "error find journal from MSSQL: ", bound);
        // The failure is already logged. The holders of this batch get no movement in this pass,
        // while the other batches still count.
        if (!ok)
            continue;
        while (legacy.next()) {
            LegacyPass pass;
            // Goes through a number to text, just as run() builds the keys of keysOfHolder, so
            // that the two strings match.
            pass.clientId = QString::number(legacy.value(QStringLiteral("ClientId")).toLongLong());
            pass.direction = legacy.value(QStringLiteral("Direction")).toBool();
            pass.attemptDate = legacy.value(QStringLiteral("AttemptDate")).toDateTime();
            pass.prohod = legacy.value(QStringLiteral("prohod")).toString();
            passes.append(pass);
        }
    }
    // Several queries: newest first over all of them, as one query would give them.
    std::stable_sort(passes.begin(), passes.end(),
                     [](const LegacyPass& a, const LegacyPass& b) { return a.attemptDate > b.attemptDate; });
    return passes;
}

// Gives one line for each key, so a holder with two keys gets two lines, one after the other
// because the map groups them by client id.
QStringList OutputMonitoringThread::lines(const Group& group, bool returned)
{
    QStringList result;
    for (auto holder = group.cbegin(); holder != group.cend(); ++holder) {
        for (const KeyRecord& key : holder.value()) {
            // One multi-argument replacement, so that a '%' in a name is never taken for a placeholder.
            const QString time = key.passDate.toString(QStringLiteral("hh:mm"));
            result.append(
                returned
                    ? tr("%1 %2 %3 (%4) вернулся с ключом %5 в %6 через %7")
                          .arg(key.surname, key.name, key.patromic, key.phone, key.room, time, key.prohod)
                    : tr("%1 %2 %3 (%4) вышел с ключом %5 в %6 через %7")
                          .arg(key.surname, key.name, key.patromic, key.phone, key.room, time, key.prohod));
        }
    }
    return result;
}

// Executes a single pass and returns. Qt allows a connection to be used only in the thread that
// created it, so both are made here and removed before the end, on the early return too.
void OutputMonitoringThread::run()
{
    resetCanceled();
    // A setting of 0 or less, or one that is not a number, becomes 1 second, as ODBC takes a query
    // time-out of 0 to mean no limit.
    legacyQueryTimeout_ =
        qMax(1, SettingsHandler::getInstance()
                    ->value(QStringLiteral("legacy_database"), QStringLiteral("query_timeout"), 30)
                    .toInt());
    QElapsedTimer clock;
    clock.start();
    QString skudName;
    QString legacyName;
    QString text;
    {
        // Only the name is kept. The QSqlDatabase object ends with this statement, and the query
        // lives in the enclosing block, so nothing holds the connection when it is removed by name
        // later.
        skudName = newPSQLConnection().connectionName();
        QSqlQuery skud(QSqlDatabase::database(skudName, true));
        if (skud.driver() && skud.driver()->isOpen())
            skud.exec(statementTimeoutSql);

        const QList<KeyRecord> keys = keysInHand(skud);
        readZoneMsCode(skud);
        const qint64 skudReadMs = clock.elapsed();

        QHash<QString, QList<KeyRecord>> keysOfHolder;
        QList<qint64> legacyIds;
        // Each holder is asked about once however many keys they have: keys of holders 7, 7 and 9
        // give the ids 7 and 9, while keysOfHolder keeps both keys under 7.
        QSet<qint64> listed;
        for (const KeyRecord& key : keys) {
            keysOfHolder[QString::number(key.oldSystemId)].append(key);
            if (!listed.contains(key.oldSystemId)) {
                listed.insert(key.oldSystemId);
                legacyIds.append(key.oldSystemId);
            }
        }
        if (legacyIds.isEmpty()) {
            // This return leaves from inside the block, where the query is still alive, so an
            // empty one takes its place to release the connection before it is removed.
            skud = QSqlQuery();
            removeConnection(skudName);
            return;
        }

        legacyName = newMSSQLConnection(QString()).connectionName();
        // Declared outside the inner block so that the passes outlive the legacy query, which is
        // destroyed as soon as they are read.
        QList<LegacyPass> passes;
        {
            QSqlQuery legacy(QSqlDatabase::database(legacyName, true));
            legacy.setForwardOnly(true);
            passes = latestPasses(legacy, legacyIds);
        }
        const qint64 legacyReadMs = clock.elapsed() - skudReadMs;

        // Read once, so that all holders of the pass are measured against the same moment.
        const QDateTime now = VaroClock::now();
        Group gone;
        Group returned;
        for (const LegacyPass& pass : std::as_const(passes)) {
            for (const KeyRecord& key : keysOfHolder.value(pass.clientId)) {
                // A pass older than the key's last movement says nothing about this key. For a key
                // issued at 12:00, a pass at 11:50 is ignored, and one at exactly 12:00 counts.
                if (pass.attemptDate < key.eventDate)
                    continue;
                KeyRecord moved = key;
                moved.prohod = pass.prohod;
                moved.passDate = pass.attemptDate;
                // The key's last movement as read names the row the write answers: a key the desk took back
                // (or handed on) since is refused by the database and not announced.
                if (key.eventTypeId == 5) {
                    // The key is already recorded as out, so only a pass inwards matters, and it
                    // counts without any delay.
                    if (!pass.direction)
                        continue;
                    // A refusal by rule means that the key has moved on since it was read, so it
                    // gets no line. After any other failure, which exec() has logged, the return
                    // is still announced.
                    if (writeMovement(skud, returnSql, 6, key.roomId, key.clientId, key.journalId, key.keyId,
                                      "error save input with keys: ") ||
                        !KeySqlQuery::isRefusedByRule(skud))
                        returned[key.clientId].append(moved);
                } else {
                    // The limit itself is not enough: with 900 seconds, a pass out at 12:00 is
                    // skipped at 12:15 and recorded at 12:16. A holder who comes back sooner has
                    // an inward pass as the latest one, so a short absence leaves no movement.
                    if (pass.direction || pass.attemptDate.secsTo(now) <= maximumOuputTime_)
                        continue;
                    if (writeMovement(skud, exitSql, 5, key.roomId, key.clientId, key.journalId, key.keyId,
                                      "error save output with keys: ") ||
                        !KeySqlQuery::isRefusedByRule(skud))
                        gone[key.clientId].append(moved);
                }
            }
        }

        // The remainder of the time since the start, so it covers the matching loop as well as the
        // inserts.
        const qint64 writesMs = clock.elapsed() - skudReadMs - legacyReadMs;
        // What a pass costs, for whoever tunes the interval; no names.
        qInfo().noquote() << QStringLiteral(
                                 "exit monitor pass: %1 keys in hand of %2 holders, %3 legacy passes, "
                                 "%4 gone, %5 returned; access-control read %6 ms, legacy journal %7 "
                                 "ms, writes %8 ms")
                                 .arg(keys.size())
                                 .arg(legacyIds.size())
                                 .arg(passes.size())
                                 .arg(count(gone))
                                 .arg(count(returned))
                                 .arg(skudReadMs)
                                 .arg(legacyReadMs)
                                 .arg(writesMs);

        const QStringList goneLines = lines(gone, false);
        const QStringList returnedLines = lines(returned, true);
        if (!goneLines.isEmpty())
            text = tr("Вышли из здания с ключами: \n%1").arg(goneLines.join(QLatin1Char('\n')));
        if (!returnedLines.isEmpty()) {
            // The blank line separates the two parts only when there were exits as well as
            // returns.
            if (!text.isEmpty())
                text += QStringLiteral("\n\n");
            text += tr("Вернулись в здание: \n%1").arg(returnedLines.join(QLatin1Char('\n')));
        }
    }
    if (!text.isEmpty())
        emit newOtputPeople(text);
    // The block above has ended and destroyed the queries on both connections. Removing a
    // connection that a query still uses makes Qt warn and leaves that query unusable.
    removeConnection(skudName);
    removeConnection(legacyName);
}

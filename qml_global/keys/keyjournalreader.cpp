/*
 * Reads a building's movements and key counters and sends them as one Snapshot. read() runs its
 * queries one after another on a connection of the reader's own, which is created at the first
 * read and belongs to the thread that read() runs in; close() must run there too, after the last
 * read. lastRows_ keeps the rows sent last, so that an unchanged list is marked as such and not
 * sent again.
 */
#include "keyjournalreader.h"

#include "keysqlquery.h"
#include "rydbconnect.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Lists movements in effect now: begun, and with no end or a later one. A key taken three months
// ago and still held is listed, while a return of that age is not. A missing patromic turns into
// an empty text through COALESCE, as joining null with a dot gives null. The text stops inside the
// WHERE so that read() can append a filter and the order.
const QString rowsSql = QStringLiteral(
    "SELECT j.id, to_char(j.event_date, 'dd.mm.yyyy HH24:MI:SS') as time, format('%s %s.%s', c.surname, "
    "left(c.name, 1), COALESCE(left(c.patromic, 1)||'.', '')) as fio,\n\tr.name, e.name as "
    "state,\n\tc.phone,\n\t"
    "j.event_type_id, e.is_in_hand, e.is_issuance, e.is_return, j.keys_id\n\tFROM skud.key_moving_journal j\n"
    "LEFT JOIN skud.rooms r ON r.id = j.zones_id\n"
    "LEFT JOIN skud.key_journal_event_type e ON e.id = j.event_type_id\n"
    "JOIN skud.client c ON c.id = j.client_id\n"
    "WHERE now() BETWEEN j.event_date AND COALESCE(j.event_date_end, '2050-01-01')\n"
    "AND (j.event_date >= (now() - '1 month'::interval) OR e.is_in_hand = true)\n"
    "AND r.building_id = ?\n ");

// Counts keys by their present event type, so a key counts once however many movements it has.
const QString countersSql = QStringLiteral(
    "SELECT COUNT(*) as cnt, count(*) FILTER (WHERE e.is_in_hand = true) as cnt_hand,\n\t    "
    "count(*) FILTER (WHERE k.event_type_id IN (4)) as cnt_moved,\n\t    "
    "count(*) FILTER (WHERE k.event_type_id IN (2)) as cnt_zayav\n\t        FROM skud.keys k\n\t        "
    "JOIN skud.rooms r On r.id = k.zones_id\n\t        "
    "LEFT JOIN skud.key_journal_event_type e ON e.id = k.event_type_id\n\t        WHERE r.building_id = ?\n  "
    "   ");

// Counts claims rather than keys: two open claims to one room count as 2.
const QString claimsSql = QStringLiteral(
    "SELECT COUNT(*) as cnt_zayav FROM skud.key_moving_journal j\nJOIN skud.rooms r On r.id = j.zones_id\n\t"
    "WHERE now() BETWEEN j.event_date AND COALESCE(j.event_date_end, '2050-01-01')\n\t"
    "AND j.event_type_id = 2\n\tAND r.building_id = ?\n     ");

const char* const failurePrefix = "error get keys: ";

// Beyond the shown columns: the state, and the ids that the desk and the command line act on.
const QStringList extraFields{
    QStringLiteral("event_type_id"), QStringLiteral("is_in_hand"), QStringLiteral("is_issuance"),
    QStringLiteral("is_return"),     QStringLiteral("id"),         QStringLiteral("keys_id")};

QAtomicInt readerCounter;
} // namespace

// Connection names are shared by the whole process, so the counter keeps two readers from using
// one connection.
KeyJournalReader::KeyJournalReader(QObject* parent)
    : QObject(parent)
    , connectionName_(QStringLiteral("key_journal_%1").arg(readerCounter.fetchAndAddRelaxed(1)))
{}

const QStringList& KeyJournalReader::columnNames()
{
    static const QStringList names{QStringLiteral("time"), QStringLiteral("fio"), QStringLiteral("name"),
                                   QStringLiteral("state"), QStringLiteral("phone")};
    return names;
}

// readDone() is emitted after failed queries too; the model waits for it before it reads again.
void KeyJournalReader::read(const QUuid& zoneId, bool onlyInHand, bool onlyOutdoor)
{
    QElapsedTimer clock;
    clock.start();
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
                          ? QSqlDatabase::database(connectionName_, false)
                          : RyDbConnect::newPSQLConnection(connectionName_);
    if (!db.isOpen())
        db.open();

    Snapshot snapshot;
    QString sql = rowsSql;
    // Both filters set: the narrower outdoor one wins.
    if (onlyOutdoor)
        sql += QStringLiteral(" AND j.event_type_id IN (5) ");
    else if (onlyInHand)
        sql += QStringLiteral(" AND e.is_in_hand = true ");
    sql += QStringLiteral("ORDER BY j.event_date DESC LIMIT 1000");
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (KeySqlQuery::exec(query, sql, {zoneId}, failurePrefix)) {
            const QStringList fields = columnNames() + extraFields;
            QList<int> columns;
            // Positions are looked up by name once, as the two orders differ: time is first in
            // fields but second in the query, after id.
            const QSqlRecord record = query.record();
            for (const QString& field : fields)
                columns.append(record.indexOf(field));
            while (query.next()) {
                QHash<QString, QVariant> row;
                row.reserve(fields.size());
                for (int i = 0; i < fields.size(); ++i)
                    row.insert(fields.at(i), query.value(columns.at(i)));
                snapshot.rows.append(row);
            }
        }
    }
    {
        // A failed query reads as zero counters.
        QSqlQuery query(db);
        KeySqlQuery::exec(query, countersSql, {zoneId}, failurePrefix);
        if (query.first()) {
            snapshot.cntAll = query.value(0).toInt();
            snapshot.cntHand = query.value(1).toInt();
            snapshot.cntMoved = query.value(2).toInt();
        }
    }
    {
        QSqlQuery query(db);
        KeySqlQuery::exec(query, claimsSql, {zoneId}, failurePrefix);
        snapshot.cntZayav = query.first() ? query.value(0).toInt() : 0;
    }
    // With rowsChanged false the empty list means the same rows as before, so the receiver has to
    // test the flag first.
    snapshot.rowsChanged = snapshot.rows != lastRows_;
    if (snapshot.rowsChanged)
        lastRows_ = snapshot.rows;
    else
        snapshot.rows.clear();
    snapshot.readMs = clock.elapsed();
    emit readDone(snapshot);
}

void KeyJournalReader::close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

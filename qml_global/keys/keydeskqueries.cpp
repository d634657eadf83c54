/*
 * Runs the key desk's SQL and turns the rows into the maps that its lists show. A list read
 * returns an empty list both when nothing was found and when the query failed, so the caller must
 * look at *ok. A write is an INSERT that selects its values from the rows it answers: when these
 * do not meet its conditions nothing is inserted, and writeOne() reports that as a failure.
 * Results are read by column position, so a SELECT list and the code reading it must change
 * together.
 */
#include "keydeskqueries.h"

#include "keysqlquery.h"

#include <QDebug>
#include <QHash>
#include <QSqlQuery>
#include <QVariantMap>

namespace {
const QString claimsSql = QStringLiteral(
    "SELECT j.id, to_char(j.event_date, 'dd.mm HH24:MI') as time, j.client_id,\n"
    "\ttrim(format('%s %s %s', c.surname, c.name, c.patromic)) as fio, c.phone,\n"
    "\t(SELECT p.id FROM skud.photo p WHERE p.client_id = j.client_id ORDER BY p.id LIMIT 1) as photo_id,\n"
    "\tr.id as room_id, r.name as room, k.id as key_id, k.name as key_name, k.message,\n"
    "\tCASE WHEN e.is_in_hand THEN trim(format('%s %s %s', h.surname, h.name, h.patromic)) END as holder\n"
    "FROM skud.key_moving_journal j\n"
    "JOIN skud.rooms r ON r.id = j.zones_id\n"
    "JOIN skud.client c ON c.id = j.client_id\n"
    "LEFT JOIN skud.keys k ON k.zones_id = j.zones_id\n"
    "LEFT JOIN skud.key_journal_event_type e ON e.id = k.event_type_id\n"
    "LEFT JOIN skud.key_moving_journal l ON l.id = k.last_key_moving_journal_id\n"
    "LEFT JOIN skud.client h ON h.id = l.client_id\n"
    "WHERE j.event_type_id = 2 AND j.event_date_end IS NULL AND r.building_id = ?\n"
    "ORDER BY j.event_date, j.id, k.name, k.id");

// The wildcard added here is the one meant to work: findPeople() escapes those in the typed text.
// The doubled backslash of the literal reaches the database as one.
const QString peopleSql = QStringLiteral(
    "SELECT id, trim(format('%s %s %s', surname, name, patromic)) as fio, phone FROM skud.client\n"
    "WHERE lower(surname) LIKE lower(?::text) || '%' ESCAPE '\\'\nORDER BY surname, name, patromic, id LIMIT "
    "20");

// Selects the same three columns in the same order as peopleSql, because people() reads both.
const QString cardSql = QStringLiteral(
    "SELECT id, trim(format('%s %s %s', surname, name, patromic)) as fio, phone FROM skud.client\n"
    "WHERE card_uid = ?");

const QString keysForClientSql =
    QStringLiteral("SELECT k.id as key_id, k.name as key_name, r.id as room_id, r.name as room, k.message,\n"
                   "\tk.last_key_moving_journal_id\n"
                   "FROM skud.keys k\n"
                   "JOIN skud.rooms r ON r.id = k.zones_id\n"
                   "JOIN skud.key_journal_event_type e ON e.id = k.event_type_id\n"
                   "WHERE r.building_id = ? AND NOT e.is_in_hand\n"
                   "AND r.id IN (SELECT skud.get_client_rooms(?))\n"
                   "ORDER BY r.name, k.name, k.id");

const QString photoSql = QStringLiteral("SELECT image FROM skud.photo WHERE id = ?");

// Yields a row only for a movement that is a claim (type 2) and a key of that claim's room.
// Placeholders are filled in the order event type, guard, key, claim; the casts type the two in
// the select list, which no comparison with a column does.
const QString decideSql = QStringLiteral(
    "INSERT INTO skud.key_moving_journal(event_date, event_type_id, zones_id, client_id, last_journal_id,"
    " keys_id, vezudede_id)\n"
    "SELECT now(), ?::integer, j.zones_id, j.client_id, j.id, k.id, ?::uuid\n"
    "FROM skud.key_moving_journal j JOIN skud.keys k ON k.zones_id = j.zones_id AND k.id = ?\n"
    "WHERE j.id = ? AND j.event_type_id = 2");

// Checks again, at the moment of writing, that the key is on the board and the person may take its
// room, since the list the guard chose from may be out of date.
const QString issueSql = QStringLiteral(
    "INSERT INTO skud.key_moving_journal(event_date, event_type_id, zones_id, client_id, last_journal_id,"
    " keys_id, vezudede_id)\n"
    "SELECT now(), 1, k.zones_id, c.id, ?::uuid, k.id, ?::uuid\n"
    "FROM skud.keys k JOIN skud.client c ON c.id = ?\n"
    "JOIN skud.key_journal_event_type e ON e.id = k.event_type_id\n"
    "WHERE k.id = ? AND NOT e.is_in_hand AND k.zones_id IN (SELECT skud.get_client_rooms(c.id))");

// Room, holder and key are copied from the in-hand movement, so that the caller cannot name a
// different key or person.
const QString takeBackSql = QStringLiteral(
    "INSERT INTO skud.key_moving_journal(event_date, event_type_id, zones_id, client_id, last_journal_id,"
    " keys_id, vezudede_id)\n"
    "SELECT now(), 8, j.zones_id, j.client_id, j.id, j.keys_id, ?::uuid\n"
    "FROM skud.key_moving_journal j JOIN skud.key_journal_event_type e ON e.id = j.event_type_id\n"
    "WHERE j.id = ? AND j.keys_id IS NOT NULL AND e.is_in_hand");

// A null id comes out as the all-zero text, not as an empty one, so callers test optional ids
// before coming here.
QString idText(const QVariant& value)
{
    return value.toUuid().toString(QUuid::WithoutBraces);
}

QVariantList people(QSqlQuery& query)
{
    QVariantList result;
    while (query.next())
        result.append(QVariantMap{{QStringLiteral("clientId"), idText(query.value(0))},
                                  {QStringLiteral("fio"), query.value(1).toString()},
                                  {QStringLiteral("phone"), query.value(2).toString()}});
    return result;
}

// One row written, or the reason logged: a write that matched no row (a key no longer on the board, a person
// not allowed its room) is refused like one the database refuses.
bool writeOne(QSqlQuery& query, const QString& sql, const QVariantList& values, const char* prefix)
{
    if (!KeySqlQuery::exec(query, sql, values, prefix))
        return false;
    // An INSERT that selects nothing succeeds in the database with 0 rows, so the count is what
    // tells it from a real write.
    if (query.numRowsAffected() == 1)
        return true;
    qWarning().noquote().nospace() << prefix << "nothing matched, sql: " << sql;
    return false;
}
} // namespace

QVariantList KeyDeskQueries::pendingClaims(const QSqlDatabase& db, const QUuid& building, bool* ok)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QVariantList claims;
    *ok = KeySqlQuery::exec(query, claimsSql, {building}, "error get claims: ");
    if (!*ok)
        return claims;
    QString lastId;
    while (query.next()) {
        const QString id = idText(query.value(0));
        // A new id opens a claim; further rows with that id add keys to it. Rows (A, key 1), (A,
        // key 2), (B, null) give A with two keys and B with an empty list.
        if (id != lastId) {
            lastId = id;
            const QUuid photoId = query.value(5).toUuid();
            claims.append(
                QVariantMap{{QStringLiteral("journalId"), id},
                            {QStringLiteral("time"), query.value(1).toString()},
                            {QStringLiteral("clientId"), idText(query.value(2))},
                            {QStringLiteral("fio"), query.value(3).toString()},
                            {QStringLiteral("phone"), query.value(4).toString()},
                            {QStringLiteral("photoId"), photoId.isNull() ? QString() : idText(photoId)},
                            {QStringLiteral("roomId"), idText(query.value(6))},
                            {QStringLiteral("room"), query.value(7).toString()},
                            {QStringLiteral("keys"), QVariantList()}});
        }
        if (query.value(8).isNull())
            continue;
        // toMap() and toList() return copies, so the changed key list has to be put back into the
        // claim and the claim into the list.
        QVariantMap claim = claims.last().toMap();
        QVariantList keys = claim.value(QStringLiteral("keys")).toList();
        keys.append(QVariantMap{{QStringLiteral("keyId"), idText(query.value(8))},
                                {QStringLiteral("name"), query.value(9).toString()},
                                {QStringLiteral("message"), query.value(10).toString()},
                                {QStringLiteral("holder"), query.value(11).toString()}});
        claim.insert(QStringLiteral("keys"), keys);
        claims.last() = claim;
    }
    return claims;
}

QVariantList KeyDeskQueries::findPeople(const QSqlDatabase& db, const QString& text, bool* ok)
{
    QString pattern = text.trimmed();
    // Backslash first: done later, it would double the ones added before % and _. The text a_b%
    // becomes a\_b\%. Empty text stays empty and so matches every surname, cut to 20 by the query.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    pattern.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    pattern.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    *ok = KeySqlQuery::exec(query, peopleSql, {pattern}, "error find people: ");
    return *ok ? people(query) : QVariantList();
}

QVariantList KeyDeskQueries::findByCard(const QSqlDatabase& db, qint64 cardUid, bool* ok)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    *ok = KeySqlQuery::exec(query, cardSql, {cardUid}, "error find people: ");
    return *ok ? people(query) : QVariantList();
}

QVariantList KeyDeskQueries::keysForClient(const QSqlDatabase& db, const QUuid& client, const QUuid& building,
                                           bool* ok)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QVariantList keys;
    *ok = KeySqlQuery::exec(query, keysForClientSql, {building, client}, "error get rooms: ");
    while (*ok && query.next()) {
        const QUuid last = query.value(5).toUuid();
        keys.append(QVariantMap{{QStringLiteral("keyId"), idText(query.value(0))},
                                {QStringLiteral("keyName"), query.value(1).toString()},
                                {QStringLiteral("roomId"), idText(query.value(2))},
                                {QStringLiteral("room"), query.value(3).toString()},
                                {QStringLiteral("message"), query.value(4).toString()},
                                {QStringLiteral("lastJournalId"), last.isNull() ? QString() : idText(last)}});
    }
    return keys;
}

// Empty also when the query fails or the image is null; the caller cannot tell these cases apart.
QByteArray KeyDeskQueries::photo(const QSqlDatabase& db, const QUuid& photoId)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!KeySqlQuery::exec(query, photoSql, {photoId}, "error get photo: ") || !query.next())
        return {};
    return query.value(0).toByteArray();
}

bool KeyDeskQueries::decide(const QSqlDatabase& db, const QUuid& claim, const QUuid& key, const QUuid& guard,
                            bool grant)
{
    QSqlQuery query(db);
    // The values follow the order of the placeholders in decideSql, not that of the parameters:
    // claim comes last.
    return writeOne(query, decideSql, {grant ? 3 : 7, guard, key, claim},
                    grant ? "error save claim journal data: " : "error cancel claim journal data: ");
}

bool KeyDeskQueries::issue(const QSqlDatabase& db, const QUuid& key, const QUuid& client, const QUuid& guard,
                           const QUuid& lastJournalId)
{
    QSqlQuery query(db);
    // Client goes before key, as the join on the client precedes the WHERE in issueSql.
    return writeOne(query, issueSql, {lastJournalId, guard, client, key}, "error issue key: ");
}

bool KeyDeskQueries::takeBack(const QSqlDatabase& db, const QUuid& journalId, const QUuid& guard)
{
    QSqlQuery query(db);
    return writeOne(query, takeBackSql, {guard, journalId}, "error return key: ");
}

/*
 * Keeps the server's data in an SQLite database and hands query results out as JSON. open()
 * registers a connection under a name unique to the object and creates the tables; later calls
 * look the connection up by that name, so they work only between open() and close(). Reads pass
 * through prepare(), run() and currentRow(), where toJson() picks the JSON type of each column;
 * writes pass through exec(). Statements run between transaction() and commit() share that one
 * connection and so succeed or are undone together. Failed statements are logged and come back as
 * false or as an empty result.
 */
#include "store.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace {
// Numbers the connections of this process. Qt keeps connections in one table keyed by name, and
// adding a second one under a used name would replace the first.
QAtomicInt connectionCounter;

// One statement per entry. Zones form a tree: buildings (zone_type_id 1) hold zones (2). A client's current
// place is client_location; client_visit_history keeps every stay.
const char* const schema[] = {
    "PRAGMA foreign_keys = ON",
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE IF NOT EXISTS zone (id TEXT PRIMARY KEY, name TEXT NOT NULL, zone_type_id INTEGER NOT NULL,"
    " parent_id TEXT REFERENCES zone(id), building_id TEXT, address TEXT)",
    "CREATE TABLE IF NOT EXISTS check_point (id TEXT PRIMARY KEY, name TEXT NOT NULL, building_id TEXT NOT "
    "NULL"
    " REFERENCES zone(id), zone_from_id TEXT REFERENCES zone(id), zone_to_id TEXT REFERENCES zone(id),"
    " check_point_type_id INTEGER NOT NULL, icon_url TEXT, is_active INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE IF NOT EXISTS arm_service (id TEXT PRIMARY KEY, service_id TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL, building_id TEXT REFERENCES zone(id), zone_id TEXT REFERENCES zone(id),"
    " pin_hash TEXT, pin_salt TEXT, settings TEXT NOT NULL DEFAULT '{}')",
    "CREATE TABLE IF NOT EXISTS check_point_group (id TEXT PRIMARY KEY, service_id TEXT NOT NULL"
    " REFERENCES arm_service(id), name TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS check_point_group_item (group_id TEXT NOT NULL REFERENCES "
    "check_point_group(id),"
    " check_point_id TEXT NOT NULL REFERENCES check_point(id), PRIMARY KEY (group_id, check_point_id))",
    "CREATE TABLE IF NOT EXISTS global_setting (section TEXT NOT NULL, key TEXT NOT NULL, value TEXT,"
    " PRIMARY KEY (section, key))",
    "CREATE TABLE IF NOT EXISTS client_type (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " type_group TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS doc_type (id INTEGER PRIMARY KEY, name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS client (id TEXT PRIMARY KEY, surname TEXT NOT NULL, name TEXT NOT NULL,"
    " patromic TEXT NOT NULL DEFAULT '', client_type_id INTEGER NOT NULL REFERENCES client_type(id),"
    " birthdate TEXT, is_active INTEGER NOT NULL DEFAULT 1, date_begin TEXT, date_end TEXT,"
    " staff_department_name TEXT NOT NULL DEFAULT '', staff_post_name TEXT NOT NULL DEFAULT '',"
    " photo_seed INTEGER NOT NULL DEFAULT 0, has_photo INTEGER NOT NULL DEFAULT 1, doc_type_id INTEGER,"
    " doc_ser TEXT, doc_num TEXT, doc_exp TEXT, doc_date TEXT, name_vp TEXT, doc_podr TEXT,"
    " has_private_data_consent INTEGER NOT NULL DEFAULT 0, has_biometric_data_consent INTEGER NOT NULL "
    "DEFAULT 0,"
    " pin_hash TEXT, pin_salt TEXT, created TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS client_surname ON client (surname)",
    "CREATE INDEX IF NOT EXISTS client_type_index ON client (client_type_id)",
    "CREATE INDEX IF NOT EXISTS client_doc ON client (doc_num)",
    // The photo of a visitor's document, kept when the visitor first became a client.
    "CREATE TABLE IF NOT EXISTS client_photo (client_id TEXT PRIMARY KEY REFERENCES client(id),"
    " png BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS card (id TEXT PRIMARY KEY, card_uid INTEGER NOT NULL UNIQUE,"
    " card_number TEXT NOT NULL, card_type INTEGER NOT NULL DEFAULT 1, client_id TEXT REFERENCES client(id),"
    " is_temporary INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1, building_id TEXT,"
    " name TEXT)",
    "CREATE INDEX IF NOT EXISTS card_client ON card (client_id)",
    "CREATE TABLE IF NOT EXISTS fingerprint (id TEXT PRIMARY KEY, client_id TEXT NOT NULL REFERENCES "
    "client(id),"
    " num_finger INTEGER NOT NULL, source_name TEXT, image_sha256 TEXT NOT NULL DEFAULT '', image BLOB,"
    " template BLOB,"
    " template_type INTEGER NOT NULL DEFAULT 1, quality INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS fingerprint_hash ON fingerprint (image_sha256)",
    "CREATE TABLE IF NOT EXISTS service_right (service_id TEXT NOT NULL REFERENCES arm_service(id),"
    " client_id TEXT NOT NULL REFERENCES client(id), PRIMARY KEY (service_id, client_id))",
    "CREATE TABLE IF NOT EXISTS client_session (id TEXT PRIMARY KEY, client_id TEXT REFERENCES client(id),"
    " service_id TEXT NOT NULL, identity_type_id INTEGER NOT NULL, opened_at TEXT NOT NULL, closed_at TEXT)",
    "CREATE TABLE IF NOT EXISTS evacuation_type (id INTEGER PRIMARY KEY, name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS check_point_event_type (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " is_confirmed INTEGER NOT NULL DEFAULT 1, desc_color TEXT NOT NULL DEFAULT '#ffffff')",
    "CREATE TABLE IF NOT EXISTS guest_visit_purpose_group (id TEXT PRIMARY KEY, name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS guest_visit_purpose (id TEXT PRIMARY KEY, name TEXT NOT NULL,"
    " group_id TEXT REFERENCES guest_visit_purpose_group(id), building_id TEXT REFERENCES zone(id),"
    " is_for_vezudede INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE IF NOT EXISTS guest_visit_purpose_responsible (purpose_id TEXT NOT NULL"
    " REFERENCES guest_visit_purpose(id), client_id TEXT NOT NULL REFERENCES client(id),"
    " PRIMARY KEY (purpose_id, client_id))",
    "CREATE TABLE IF NOT EXISTS guest_memo_state (id INTEGER PRIMARY KEY, name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS guest_memo (id TEXT PRIMARY KEY, note_num TEXT NOT NULL, note_date TEXT NOT "
    "NULL,"
    " building_id TEXT REFERENCES zone(id), guest_memo_state_id INTEGER NOT NULL REFERENCES "
    "guest_memo_state(id),"
    " memo_client_id TEXT REFERENCES client(id), surname TEXT NOT NULL, name TEXT NOT NULL,"
    " patromic TEXT NOT NULL DEFAULT '', birthdate TEXT, doc_type_id INTEGER, doc_ser TEXT, doc_num TEXT,"
    " doc_exp TEXT, doc_date TEXT, name_vp TEXT, doc_podr TEXT, client_responsible_id TEXT REFERENCES "
    "client(id),"
    " guest_visit_purpose_id TEXT REFERENCES guest_visit_purpose(id), date_from TEXT, date_to TEXT,"
    " created TEXT NOT NULL, issued_at TEXT, vezudede_id TEXT)",
    "CREATE INDEX IF NOT EXISTS guest_memo_doc ON guest_memo (doc_num)",
    "CREATE TABLE IF NOT EXISTS guest_temporary_card (id TEXT PRIMARY KEY, card_id TEXT NOT NULL"
    " REFERENCES card(id), client_id TEXT NOT NULL REFERENCES client(id), memo_id TEXT REFERENCES "
    "guest_memo(id),"
    " building_id TEXT REFERENCES zone(id), issued_at TEXT NOT NULL, returned_at TEXT,"
    " is_active INTEGER NOT NULL DEFAULT 1, vezudede_id TEXT)",
    // A group's purpose is a purpose or a group of purposes (the workstation's group dialog offers those).
    "CREATE TABLE IF NOT EXISTS guest_group (id TEXT PRIMARY KEY, vezudede_id TEXT, building_id TEXT,"
    " client_responsible_group_id TEXT REFERENCES client(id), check_point_id TEXT REFERENCES check_point(id),"
    " guest_visit_purpose_id TEXT, guest_count INTEGER NOT NULL DEFAULT 0,"
    " real_count INTEGER NOT NULL DEFAULT 0, real_exit_count INTEGER NOT NULL DEFAULT 0,"
    " group_created TEXT, enter_event_time TEXT, exit_event_time TEXT,"
    " check_point_event_type_id INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS check_point_journal (id TEXT PRIMARY KEY, event_time TEXT NOT NULL,"
    " check_point_id TEXT NOT NULL REFERENCES check_point(id), building_id TEXT, client_id TEXT,"
    " card_id TEXT, identity_type_id INTEGER NOT NULL DEFAULT 1, check_point_event_type_id INTEGER NOT NULL,"
    " direction INTEGER NOT NULL DEFAULT 1, is_confirmed INTEGER NOT NULL DEFAULT 1,"
    " is_temporary_card INTEGER NOT NULL DEFAULT 0, is_can_move_tangible INTEGER NOT NULL DEFAULT 0,"
    " guest_group_id TEXT, guest_group_real_count INTEGER, vezudede_id TEXT, description TEXT)",
    "CREATE INDEX IF NOT EXISTS journal_time ON check_point_journal (event_time)",
    "CREATE TABLE IF NOT EXISTS client_location (client_id TEXT PRIMARY KEY REFERENCES client(id),"
    " visit_zone_id TEXT NOT NULL REFERENCES zone(id), building_id TEXT, entered_at TEXT NOT NULL,"
    " is_temporary_card INTEGER NOT NULL DEFAULT 0, guest_group_id TEXT)",
    "CREATE INDEX IF NOT EXISTS location_zone ON client_location (visit_zone_id)",
    "CREATE TABLE IF NOT EXISTS client_visit_history (id TEXT PRIMARY KEY, client_id TEXT NOT NULL,"
    " visit_zone_id TEXT NOT NULL, entered_at TEXT NOT NULL, exited_at TEXT)",
    "CREATE TABLE IF NOT EXISTS evacuation (id TEXT PRIMARY KEY, zone_id TEXT NOT NULL REFERENCES zone(id),"
    " event_date TEXT NOT NULL, evacuation_type_id INTEGER REFERENCES evacuation_type(id), vezudede_id TEXT,"
    " vezudede_fio TEXT, service_id TEXT, last_client_count INTEGER NOT NULL DEFAULT 0,"
    " last_groups_count INTEGER NOT NULL DEFAULT 0, last_groups_client_count INTEGER NOT NULL DEFAULT 0)",
};

// Decides by name alone which columns are booleans, because SQLite has no boolean type and returns
// a plain integer. A query's alias counts as the name too: a count selected under a name beginning
// with is_ would reach the caller as true or false.
bool isFlagColumn(const QString& column)
{
    return column.startsWith(QLatin1String("is_")) || column.startsWith(QLatin1String("has_")) ||
           column.startsWith(QLatin1String("can_"));
}
} // namespace

// The counter's old value goes into the name, so the first store is appserver-store-0 and the next
// appserver-store-1. Nothing is opened here.
Store::Store()
    : connectionName_(QStringLiteral("appserver-store-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{}

Store::~Store()
{
    close();
}

// On failure the text goes to error, which may be null. The connection stays registered after a
// failure until close() or the destructor removes it.
bool Store::open(const QString& path, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path);
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("cannot open the store %1: %2").arg(path, db.lastError().text());
        return false;
    }
    QSqlQuery pragma(db);
    // A stand-in store: losing the last writes when the machine fails is acceptable, waiting for the disk is
    // not. A killed server must leave a file it can open again, though (tests kill it mid-write and restart
    // it on the same store): a journal kept in memory dies with the process and leaves a half-written file
    // behind, a write-ahead log does not, and without syncs it costs no disk wait either.
    pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    return createSchema(error);
}

// May be called repeatedly, or without a preceding open(): an unknown connection name ends it at
// once. Queries made from this store should be gone by then, since Qt warns about a connection
// removed while in use and leaves those queries unusable.
void Store::close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        // The handle lives in a block of its own because removeDatabase() must not run while a
        // QSqlDatabase for the connection is still in scope. The false argument stops the lookup
        // from opening a closed database just to close it.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

bool Store::createSchema(QString* error)
{
    QSqlQuery query(database());
    for (const char* statement : schema) {
        // Stops at the first failure and names the statement in the error. The statements run
        // outside a transaction, so tables created before the failure remain; the next open passes
        // over them and carries on.
        if (!query.exec(QString::fromLatin1(statement))) {
            if (error)
                *error = query.lastError().text() + QStringLiteral(" in: ") + QString::fromLatin1(statement);
            return false;
        }
    }
    return true;
}

// A missing seeded_at entry and an empty one both read as empty text, so a new store counts as not
// seeded.
bool Store::isSeeded() const
{
    return !meta(QStringLiteral("seeded_at")).isEmpty();
}

// Returns a light handle to the shared connection, not a new connection. Without the false
// argument Qt would try to open a closed database here. Qt allows a connection to be used only in
// the thread that created it, which binds the whole store to the thread that called open().
QSqlDatabase Store::database() const
{
    return QSqlDatabase::database(connectionName_, false);
}

QSqlQuery Store::prepare(const QString& sql) const
{
    QSqlQuery query(database());
    // Forward-only results are not cached row by row, which saves memory on long lists. It has to
    // be set before the statement runs, and callers can then step with next() but not go back.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        qWarning().noquote() << "store: cannot prepare" << sql << ":" << query.lastError().text();
    return query;
}

// Placeholders are filled by position, so the first value goes to the first question mark, and the
// list must hold as many values as the statement has placeholders. An invalid QVariant is bound as
// NULL, which callers use for absent values.
bool Store::run(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (query.exec())
        return true;
    // Bound values are never logged: they may hold personal data.
    qWarning().noquote() << "store: statement failed:" << query.lastError().text() << "in"
                         << query.lastQuery();
    return false;
}

// Chooses the JSON type from the column name first and the stored type second.
QJsonValue Store::toJson(const QString& column, const QVariant& value)
{
    // Tested before the flag rule, so that a NULL in a flag column stays null and does not turn
    // into false.
    if (value.isNull() || !value.isValid())
        return QJsonValue::Null;
    // Any number but zero is true: an is_active of 1 becomes true, 0 becomes false.
    if (isFlagColumn(column))
        return value.toLongLong() != 0;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    // JSON has no binary type, so blobs travel as Base64 text. Readers of image or template
    // columns have to decode them, as TemplateMatcher does.
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    default:
        return value.toString();
    }
}

// The query must stand on a row. Columns are keyed by bare name, so when a join selects two
// columns of the same name the later one overwrites the earlier; give them aliases.
QJsonObject Store::currentRow(const QSqlQuery& query)
{
    QJsonObject row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), toJson(record.fieldName(i), query.value(i)));
    return row;
}

// Reads from the row after the current one to the end, which uses the query up: a second call on
// it would find nothing.
QJsonArray Store::rows(QSqlQuery& query)
{
    QJsonArray result;
    while (query.next())
        result.append(currentRow(query));
    return result;
}

// A failed statement and one without rows both give an empty object; only the log tells them
// apart. Further rows are left unread, so the statement needs an ORDER BY where it matters which
// row comes first.
QJsonObject Store::one(const QString& sql, const QVariantList& values) const
{
    QSqlQuery query = prepare(sql);
    if (!run(query, values) || !query.next())
        return {};
    return currentRow(query);
}

// COALESCE covers both levels of the tree: a zone with building_id B gives B, while a building
// whose building_id is NULL gives its own id.
QString Store::buildingOf(const QString& zoneId) const
{
    return one(QStringLiteral("SELECT COALESCE(building_id, id) AS b FROM zone WHERE id = ?"), {zoneId})
        .value(QLatin1String("b"))
        .toString();
}

// As with one(), a failure looks like an empty result to the caller.
QJsonArray Store::all(const QString& sql, const QVariantList& values) const
{
    QSqlQuery query = prepare(sql);
    if (!run(query, values))
        return {};
    return rows(query);
}

// True means that the statement ran, not that it changed something: an UPDATE whose WHERE matches
// no row also returns true. Callers that need the row to exist must look it up first.
bool Store::exec(const QString& sql, const QVariantList& values) const
{
    QSqlQuery query = prepare(sql);
    return run(query, values);
}

// SQLite does not nest transactions, so a second call before commit() or rollback() returns false.
bool Store::transaction()
{
    return database().transaction();
}

// After a false return the transaction may still be open; the caller has to call rollback() before
// starting another.
bool Store::commit()
{
    return database().commit();
}

void Store::rollback()
{
    database().rollback();
}

// An absent key, a NULL value and empty text all come back as an empty string, so storing an empty
// string is enough to clear an entry.
QString Store::meta(const QString& key) const
{
    return one(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {key})
        .value(QStringLiteral("value"))
        .toString();
}

// The key is the table's primary key, so the new value replaces the old row. A failure is logged
// but not reported to the caller.
void Store::setMeta(const QString& key, const QString& value)
{
    exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"), {key, value});
}

QString Store::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Qt writes no offset for a plain local time in ISO format. Converting to the offset in force at
// this moment keeps the clock reading and adds the suffix, as in 2024-05-01T12:00:00+03:00.
QString Store::now()
{
    const QDateTime time = QDateTime::currentDateTime();
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QString Store::eventTime()
{
    const QDateTime time = QDateTime::currentDateTime();
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

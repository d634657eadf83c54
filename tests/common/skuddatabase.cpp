/*
 * Creates one or two throw-away PostgreSQL databases, fills them from SQL files and drops them
 * again. create() makes the databases over a short-lived administrative connection, then opens a
 * named Qt connection to each and loads its schema. After that the row helpers insert through
 * skud(). The statements go through exec(); scalar() builds on it to read one value, and
 * insertedId() builds on scalar() to return a new id. name_ and legacyName_ record what was
 * created, which tells settings() what to write and the destructor what to drop.
 */
#include "skuddatabase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>

namespace {
// These names are keys in Qt's process-wide connection registry, so two objects alive in one
// process would share the same connections.
const QString skudConnection = QStringLiteral("skud_test_fixture");
const QString legacyConnection = QStringLiteral("legacy_test_fixture");
const QString adminConnection = QStringLiteral("skud_test_admin");

QString sqlFile(const QString& name)
{
    return QStringLiteral(VARO_SOURCE_DIR "/tools/keys/sql/") + name;
}
} // namespace

QString SkudDatabase::unavailableReason(bool withLegacy)
{
    if (qEnvironmentVariableIsEmpty("VARO_TEST_PG_HOST") ||
        qEnvironmentVariableIsEmpty("VARO_TEST_PG_PORT") || qEnvironmentVariableIsEmpty("VARO_TEST_PG_USER"))
        return QStringLiteral(
            "no test PostgreSQL (VARO_TEST_PG_HOST / _PORT / _USER); scripts/test starts one");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("the Qt PostgreSQL driver is missing (libqt6sql6-psql)");
    if (withLegacy && !QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        return QStringLiteral("the Qt ODBC driver is missing (libqt6sql6-odbc)");
    if (withLegacy && odbcDriverPath().isEmpty())
        return QStringLiteral("PostgreSQL's ODBC driver is missing (odbc-postgresql)");
    return {};
}

QString SkudDatabase::odbcDriverPath()
{
    // Looks through the multiarch folders first, for example
    // /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so, and falls back to the plain /usr/lib/odbc. The
    // first existing file wins; an empty result means that none was found.
    const QStringList found =
        QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs);
    QStringList candidates;
    for (const QString& dir : found)
        candidates.append(QStringLiteral("/usr/lib/%1/odbc/psqlodbcw.so").arg(dir));
    candidates.append(QStringLiteral("/usr/lib/odbc/psqlodbcw.so"));
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QSqlDatabase SkudDatabase::connectTo(const QString& connectionName, const QString& database)
{
    // Reuses a registered connection, since adding the same name again would replace it with a
    // warning. The false argument keeps database() from opening it before the parameters below are
    // set.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(qEnvironmentVariable("VARO_TEST_PG_HOST"));
    db.setPort(qEnvironmentVariableIntValue("VARO_TEST_PG_PORT"));
    db.setUserName(qEnvironmentVariable("VARO_TEST_PG_USER"));
    db.setDatabaseName(database);
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    // A failed open is only logged here; the handle is returned either way, and callers must check
    // isOpen().
    if (!db.open())
        qWarning().noquote() << "can't connect to the test database" << database << ":"
                             << db.lastError().text();
    return db;
}

QString SkudDatabase::create(bool withLegacy)
{
    // Process 4321 with the random number 0x1a2b gives varo_keys_4321_00001a2b. The name holds
    // only lower-case letters, digits and underscores, so it can stand unquoted in SQL.
    const QString stem = QStringLiteral("varo_keys_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    {
        // The handle lives in a block of its own so that it is gone before removeDatabase() below,
        // which complains about a connection still in use.
        QSqlDatabase admin = connectTo(adminConnection, QStringLiteral("postgres"));
        if (!admin.isOpen())
            return QStringLiteral("can't reach the test PostgreSQL: ") + admin.lastError().text();
        // A database name cannot be a bound value, so it is put into the statement text. template0
        // accepts an encoding that differs from the one of the server's default template.
        if (!exec(admin, QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(stem)))
            return QStringLiteral("can't create the database ") + stem;
        // Recorded as soon as the database exists, so the destructor drops it even when a later
        // step fails.
        name_ = stem;
        if (withLegacy) {
            if (!exec(
                    admin,
                    QStringLiteral("CREATE DATABASE %1_legacy ENCODING 'UTF8' TEMPLATE template0").arg(stem)))
                return QStringLiteral("can't create the legacy database");
            legacyName_ = stem + QStringLiteral("_legacy");
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(adminConnection);

    // connectTo() registers and opens the connection under the name that skud() looks up, so the
    // schema file runs on that same connection.
    if (!connectTo(skudConnection, name_).isOpen() || !execFile(skud(), sqlFile(QStringLiteral("skud.sql"))))
        return QStringLiteral("can't make the skud schema");
    if (withLegacy && (!connectTo(legacyConnection, legacyName_).isOpen() ||
                       !execFile(legacy(), sqlFile(QStringLiteral("legacy_journal.sql")))))
        return QStringLiteral("can't make the legacy journal stand-in");
    // The stand-in's search_path holds for sessions opened after it was set.
    if (withLegacy)
        connectTo(legacyConnection, legacyName_).close();
    if (withLegacy && !connectTo(legacyConnection, legacyName_).isOpen())
        return QStringLiteral("can't reconnect to the legacy database");
    return {};
}

QByteArray SkudDatabase::settings() const
{
    QByteArray text = "[database]\nhost=" + qgetenv("VARO_TEST_PG_HOST") +
                      "\nport=" + qgetenv("VARO_TEST_PG_PORT") + "\nname=" + name_.toUtf8() +
                      "\nuser=" + qgetenv("VARO_TEST_PG_USER") + "\nconnect_timeout=5\n";
    // The legacy section appears only after create() has made that database, so a run without it
    // yields the first section alone.
    if (!legacyName_.isEmpty())
        text += "[legacy_database]\ndriver=" + odbcDriverPath().toUtf8() +
                "\nserver=" + qgetenv("VARO_TEST_PG_HOST") + "\nport=" + qgetenv("VARO_TEST_PG_PORT") +
                "\nname=" + legacyName_.toUtf8() + "\nuser=" + qgetenv("VARO_TEST_PG_USER") +
                "\nconnect_timeout=5\n";
    return text;
}

QSqlDatabase SkudDatabase::skud() const
{
    // The false argument returns the connection in the state create() left it, without trying to
    // open it.
    return QSqlDatabase::database(skudConnection, false);
}

QSqlDatabase SkudDatabase::legacy() const
{
    return QSqlDatabase::database(legacyConnection, false);
}

bool SkudDatabase::exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                        QSqlQuery* query)
{
    QSqlQuery own(db);
    QSqlQuery& q = query ? *query : own;
    // Binds the caller's query to db, so a default-constructed QSqlQuery may be passed in.
    if (query)
        q = QSqlQuery(db);
    bool ok = false;
    // Without values the text is run directly instead of being prepared. execFile() depends on
    // this, because PostgreSQL refuses to prepare a text with several statements.
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else if (q.prepare(sql)) {
        for (const QVariant& value : values)
            q.addBindValue(value);
        ok = q.exec();
    }
    if (!ok)
        qWarning().noquote() << "test SQL failed:" << q.lastError().text() << "in" << sql.left(300);
    return ok;
}

QVariant SkudDatabase::scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery query;
    // A fresh query stands before its first row, so next() is needed before value() can be read.
    if (!exec(db, sql, values, &query) || !query.next())
        return {};
    return query.value(0);
}

bool SkudDatabase::execFile(const QSqlDatabase& db, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "can't read" << path;
        return false;
    }
    return exec(db, QString::fromUtf8(file.readAll()));
}

void SkudDatabase::drop(const QString& database)
{
    // An empty name means the database was never created, so there is nothing to drop.
    if (database.isEmpty())
        return;
    QSqlDatabase admin = connectTo(adminConnection, QStringLiteral("postgres"));
    // FORCE ends sessions that are still connected, such as those of a program under test; without
    // it PostgreSQL would refuse the drop.
    if (admin.isOpen())
        exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
}

SkudDatabase::~SkudDatabase()
{
    // The test's own connections go first. Each is closed through a temporary handle that ends
    // with its statement, so none is left when removeDatabase() runs.
    for (const QString& name : {skudConnection, legacyConnection}) {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    drop(legacyName_);
    drop(name_);
    if (QSqlDatabase::contains(adminConnection)) {
        QSqlDatabase::database(adminConnection, false).close();
        QSqlDatabase::removeDatabase(adminConnection);
    }
}

namespace {
// Turns a null id into a typed null, which is stored as SQL NULL rather than as a UUID of zeros.
QVariant idValue(const QUuid& id)
{
    return id.isNull() ? QVariant(QMetaType::fromType<QString>())
                       : QVariant(id.toString(QUuid::WithoutBraces));
}

// Takes an INSERT without its RETURNING clause and adds that itself. When the insert fails,
// scalar() gives an invalid value, which converts to a null id.
QUuid insertedId(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    return SkudDatabase::scalar(db, sql + QStringLiteral(" RETURNING id"), values).toUuid();
}
} // namespace

QUuid SkudDatabase::addBuilding(const QString& name, qint64 legacyCode)
{
    return insertedId(
        skud(), QStringLiteral("INSERT INTO skud.zones (zone_type, name, code) VALUES ('building', ?, ?)"),
        {name, legacyCode});
}

QUuid SkudDatabase::addFloor(const QUuid& building, const QString& name)
{
    return insertedId(
        skud(),
        QStringLiteral("INSERT INTO skud.zones (zone_type, name, building_id) VALUES ('floor', ?, ?)"),
        {name, idValue(building)});
}

QUuid SkudDatabase::addRoom(const QUuid& building, const QUuid& floor, const QString& name, qint64 sort)
{
    // Buildings, floors and rooms share one table and differ in zone_type. A null floor is stored
    // as NULL, which leaves the room tied to its building alone.
    return insertedId(skud(),
                      QStringLiteral("INSERT INTO skud.zones (zone_type, name, building_id, floor_id, sort)"
                                     " VALUES ('room', ?, ?, ?::uuid, ?)"),
                      {name, idValue(building), idValue(floor), sort});
}

QUuid SkudDatabase::addClient(const QString& surname, const QString& name, const QString& patromic,
                              const QString& phone, const QVariant& legacyId)
{
    // An omitted legacyId is bound as a null integer, so the column stays NULL.
    return insertedId(skud(),
                      QStringLiteral("INSERT INTO skud.client (surname, name, patromic, phone, old_system_id)"
                                     " VALUES (?, ?, ?, ?, ?::bigint)"),
                      {surname, name, patromic, phone,
                       legacyId.isValid() ? legacyId : QVariant(QMetaType::fromType<qlonglong>())});
}

QUuid SkudDatabase::addKey(const QUuid& room, const QString& message)
{
    return insertedId(skud(), QStringLiteral("INSERT INTO skud.keys (zones_id, message) VALUES (?, ?)"),
                      {idValue(room), message});
}

// The time is counted back from the database server's clock: secondsAgo 60 gives an event one
// minute before now(). Null ids for key and last are stored as NULL.
QUuid SkudDatabase::addMovement(int eventType, const QUuid& room, const QUuid& client, const QUuid& key,
                                int secondsAgo, const QUuid& last)
{
    return insertedId(
        skud(),
        QStringLiteral("INSERT INTO skud.key_moving_journal"
                       " (event_date, event_type_id, zones_id, client_id, keys_id, last_journal_id)"
                       " VALUES (now() - make_interval(secs => ?), ?, ?, ?, ?::uuid, ?::uuid)"),
        {secondsAgo, eventType, idValue(room), idValue(client), idValue(key), idValue(last)});
}

bool SkudDatabase::grantRooms(const QUuid& client, const QUuid& zone)
{
    return exec(skud(), QStringLiteral("INSERT INTO skud.client_rooms (client_id, zones_id) VALUES (?, ?)"),
                {idValue(client), idValue(zone)});
}

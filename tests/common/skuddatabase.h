#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

// Throw-away databases of the key-management tests on the test PostgreSQL (VARO_TEST_PG_HOST / _PORT /
// _USER): the access-control database made by tools/keys/sql/skud.sql and, when asked, the legacy access
// journal's stand-in made by tools/keys/sql/legacy_journal.sql, which the program reaches through
// PostgreSQL's ODBC driver as it would reach SQL Server through FreeTDS. Names are unique per process, so
// tests may run side by side on one server; the destructor drops both databases.
//
// The test itself reads and writes them through skud() and legacy() (plain PostgreSQL connections of its
// own); settings() gives the [database] and [legacy_database] sections that point the program's registry at
// them.
class SkudDatabase
{
public:
    SkudDatabase() = default;
    SkudDatabase(const SkudDatabase&) = delete;
    SkudDatabase& operator=(const SkudDatabase&) = delete;
    ~SkudDatabase();

    // Why the tests cannot run here (no test PostgreSQL named, no ODBC driver): empty when they can.
    static QString unavailableReason(bool withLegacy);
    // Creates the databases and their schemas; empty on success, else what failed.
    QString create(bool withLegacy);

    QByteArray settings() const;
    QString name() const { return name_; }
    QString legacyName() const { return legacyName_; }
    QSqlDatabase skud() const;
    QSqlDatabase legacy() const;

    // Runs one statement with bound values ('?'); a failure is logged with the driver's text. *query, when
    // given, is left on the result.
    static bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {},
                     QSqlQuery* query = nullptr);
    // The first column of the first row, invalid when there is none or the query failed.
    static QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
    // Runs a file of statements (no bound values).
    static bool execFile(const QSqlDatabase& db, const QString& path);

    // Rows of the access-control database; each returns the new row's id (null when the insert failed).
    QUuid addBuilding(const QString& name, qint64 legacyCode);
    QUuid addFloor(const QUuid& building, const QString& name);
    QUuid addRoom(const QUuid& building, const QUuid& floor, const QString& name, qint64 sort = 0);
    QUuid addClient(const QString& surname, const QString& name, const QString& patromic,
                    const QString& phone, const QVariant& legacyId = QVariant());
    QUuid addKey(const QUuid& room, const QString& message = QString());
    // A movement secondsAgo seconds back; key may be null (a claim), last the row it answers.
    QUuid addMovement(int eventType, const QUuid& room, const QUuid& client, const QUuid& key, int secondsAgo,
                      const QUuid& last = QUuid());
    // Lets a client take the keys of a zone (a room, a floor or a building).
    bool grantRooms(const QUuid& client, const QUuid& zone);

    // PostgreSQL's ODBC driver (Unicode), named by its path so that no system ODBC registration is needed.
    static QString odbcDriverPath();

private:
    static QSqlDatabase connectTo(const QString& connectionName, const QString& database);
    void drop(const QString& database);

    QString name_;
    QString legacyName_;
};

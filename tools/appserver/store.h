#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// The stand-in server's embedded SQLite store: the demo installation's reference data, people and their
// identities, the checkpoint journal and whatever the API writes. Every statement is prepared with bound
// values; only table and column names that come from this program's own tables are ever put into SQL text.
//
// Booleans are INTEGER 0/1 columns named is_*, has_* or can_*; rows() turns those into JSON booleans, so that
// a handler can answer a query's rows as they are. Ids are UUID text without braces.
class Store
{
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (and creates the tables of) the store: ":memory:" or a file path.
    bool open(const QString& path, QString* error);
    void close();
    bool isSeeded() const;

    QSqlDatabase database() const;

    // A prepared statement; a statement that does not prepare is logged and comes back inactive.
    QSqlQuery prepare(const QString& sql) const;
    // Binds the values in order and runs the statement; false (and a log line) on failure.
    static bool run(QSqlQuery& query, const QVariantList& values = {});

    // All rows of an executed query as JSON objects keyed by column name.
    static QJsonArray rows(QSqlQuery& query);
    // The current row of a query (after next()) as a JSON object.
    static QJsonObject currentRow(const QSqlQuery& query);
    static QJsonValue toJson(const QString& column, const QVariant& value);

    // First row of a statement, or an empty object.
    QJsonObject one(const QString& sql, const QVariantList& values = {}) const;
    QJsonArray all(const QString& sql, const QVariantList& values = {}) const;
    bool exec(const QString& sql, const QVariantList& values = {}) const;
    // The building a zone lies in (a building is its own); empty for an unknown zone. Workstations name their
    // building by the zone they serve, while guest records are kept by building.
    QString buildingOf(const QString& zoneId) const;

    bool transaction();
    bool commit();
    void rollback();

    QString meta(const QString& key) const;
    void setMeta(const QString& key, const QString& value);

    static QString newId();
    // The current local time as the store keeps event times: ISO 8601 with the offset.
    static QString now();
    // The time of a checkpoint event: as now(), with milliseconds, so that events of one second keep the
    // order they happened in (the journal is ordered by this text).
    static QString eventTime();

private:
    bool createSchema(QString* error);

    QString connectionName_;
};

#pragma once

#include <QSqlDatabase>
#include <QString>

// Database connections of the key-management code.
//
// getConnection() is the process's connection to the access-control database (PostgreSQL), for the GUI thread
// only: opened at the first call, opened again at a later call after it was lost (at most one attempt every
// 5 s, so a database that is down does not stall every query). A connection that cannot be opened is logged
// and returned closed; queries on it fail and are logged by their callers.
//
// Worker threads open their own connections with newPSQLConnection() and newMSSQLConnection() and remove them
// themselves (QSqlDatabase::removeDatabase) before they end.
//
// Settings: [database] host, port, name, user, password_file, connect_timeout; [legacy_database] driver,
// server, port, name, user, password_file, tds_version, connect_timeout (docs/configuration.md). Passwords
// come from a file, never from the settings text, and are never logged.
class RyDbConnect
{
public:
    static QSqlDatabase getConnection();
    static QString mainConnectionName();

    // A new, opened (or, on failure, logged and closed) PostgreSQL connection under the given name.
    static QSqlDatabase newPSQLConnection(const QString& connectionName);
    // A new connection to the legacy access-journal database (SQL Server through ODBC with FreeTDS) under the
    // given name; database: the database to use, empty for the configured one.
    static QSqlDatabase newMSSQLConnection(const QString& connectionName, const QString& database);

    // The ODBC connection string for the legacy database, with the password written as "***" when
    // hidePassword is true (for logs and tests).
    static QString legacyConnectionString(const QString& database, bool hidePassword);
    // Reads a password file: the first line, without its line end. Empty when the path is empty; a file that
    // others may read is used but logged.
    static QString readPasswordFile(const QString& path);
};

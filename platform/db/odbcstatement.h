#pragma once

class QSqlQuery;

// What Qt's ODBC driver does not offer on a statement, through the ODBC driver manager's own function (the
// libodbc that the driver already loaded): a query time-out, after which the driver gives the query up and
// its exec() fails. FreeTDS and PostgreSQL's driver both keep it.
class OdbcStatement
{
public:
    // The ODBC statement handle of a query on a QODBC connection, once prepared; null otherwise.
    static void* handle(const QSqlQuery& query);
    // SQL_ATTR_QUERY_TIMEOUT of a prepared statement, in seconds; false when it could not be set.
    static bool setQueryTimeout(void* statement, int seconds);
};

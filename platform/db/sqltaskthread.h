#pragma once

#include "taskthread.h"

#include <QSqlDatabase>
#include <QString>

// A task thread that works on databases. Connections belong to the thread that opens them, so run() opens
// its own with newPSQLConnection() / newMSSQLConnection() (RyDbConnect's settings) and removes them before it
// returns: QSqlDatabase::removeDatabase(connectionName) after the last query object is gone.
class SqlTaskThread : public TaskThread
{
    Q_OBJECT
public:
    explicit SqlTaskThread(QObject* parent = nullptr);

    // A new connection to the access-control database, named uniquely; opened, or logged and closed.
    QSqlDatabase newPSQLConnection();
    // A new connection to the legacy access-journal database; database: empty for the configured one.
    QSqlDatabase newMSSQLConnection(const QString& database);

private:
    QString nextConnectionName(const QString& kind);
};

/*
 * Gives each connection of a task its own name and lets RyDbConnect open it.
 */
#include "sqltaskthread.h"

#include "rydbconnect.h"

#include <QAtomicInt>

namespace {
QAtomicInt connectionCounter;
}

SqlTaskThread::SqlTaskThread(QObject* parent)
    : TaskThread(parent)
{}

QString SqlTaskThread::nextConnectionName(const QString& kind)
{
    // The id separates tasks, the counter one task's connections. Relaxed order suffices, since
    // the numbers only have to differ.
    return QStringLiteral("%1_%2_%3")
        .arg(kind, taskId().toString(QUuid::WithoutBraces))
        .arg(connectionCounter.fetchAndAddRelaxed(1));
}

QSqlDatabase SqlTaskThread::newPSQLConnection()
{
    return RyDbConnect::newPSQLConnection(nextConnectionName(QStringLiteral("psql")));
}

QSqlDatabase SqlTaskThread::newMSSQLConnection(const QString& database)
{
    return RyDbConnect::newMSSQLConnection(nextConnectionName(QStringLiteral("mssql")), database);
}

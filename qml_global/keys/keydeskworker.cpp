/*
 * Hands out one named database connection per worker, creating, reopening or removing it by that
 * name.
 */
#include "keydeskworker.h"

#include "rydbconnect.h"

#include <QAtomicInt>

namespace {
QAtomicInt workerCounter;
}

KeyDeskWorker::KeyDeskWorker(QObject* parent)
    : QObject(parent)
    , connectionName_(QStringLiteral("key_desk_%1").arg(workerCounter.fetchAndAddRelaxed(1)))
{}

QSqlDatabase KeyDeskWorker::database()
{
    if (!QSqlDatabase::contains(connectionName_))
        return RyDbConnect::newPSQLConnection(connectionName_);
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.isOpen())
        db.open();
    return db;
}

void KeyDeskWorker::close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    // The temporary handle is gone at the end of this statement, so it is not alive when the
    // connection is removed.
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

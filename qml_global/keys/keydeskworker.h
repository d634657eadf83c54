#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

// Lives in the key desk's thread and holds that thread's connection to the access-control database: opened
// at the first use, opened again at a later use after it was lost (bounded by the connect time-out), removed
// by close() as the thread ends. The desk hands it work as functions queued to this object.
class KeyDeskWorker : public QObject
{
    Q_OBJECT

public:
    explicit KeyDeskWorker(QObject* parent = nullptr);

    QSqlDatabase database();

public slots:
    void close();

private:
    QString connectionName_;
};

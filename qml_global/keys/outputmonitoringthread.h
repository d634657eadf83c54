#pragma once

#include "sqltaskthread.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <atomic>

class QSqlQuery;
class QTimer;

// Finds the people who left a building with its room keys, or came back with them, and records it.
//
// Every `timeout` seconds (startMonitoring()) one pass runs in this thread, on connections of its own: the
// keys in hand in the building (access-control database) are matched with each holder's latest pass of the
// last three days through a checkpoint into the building (legacy access journal, through
// newMSSQLConnection()). A holder whose latest pass led out more than `maximumOuputTime` seconds ago, later
// than the key's last movement, gets journal event 5 (out with the key); a key already out whose holder
// passed in gets event 6. The movements of a pass are announced in one text through newOtputPeople(), emitted
// from this thread. A tick while a pass runs is dropped. Set the accessors while monitoring is stopped; call
// stopMonitoring() before destroying the object (the destructor does, as a safety net).
class OutputMonitoringThread : public SqlTaskThread
{
    Q_OBJECT

public:
    explicit OutputMonitoringThread(QObject* parent = nullptr);
    ~OutputMonitoringThread() override;

    int timeout() const { return timeout_; }
    // Seconds; takes effect at the next startMonitoring().
    void setTimeout(int seconds) { timeout_ = seconds; }
    int maximumOuputTime() const { return maximumOuputTime_; }
    void setMaximumOuputTime(int seconds) { maximumOuputTime_ = seconds; }
    QUuid currentZoneId() const { return currentZoneId_; }
    void setCurrentZoneId(const QUuid& zoneId) { currentZoneId_ = zoneId; }

    void startMonitoring();
    // Stops the timer and waits for a running pass to finish its database work: at most the bound of the
    // legacy query ([legacy_database] query_timeout) and of the access-control statements.
    void stopMonitoring();

signals:
    void newOtputPeople(QString text);

protected:
    void run() override;

private slots:
    void onTimer();

private:
    struct KeyRecord
    {
        QUuid keyId;
        QUuid clientId;
        QString room;
        QString surname;
        QString name;
        QString patromic;
        QString phone;
        QUuid roomId;
        qint64 oldSystemId = 0;
        int eventTypeId = 0;
        QUuid journalId;
        QDateTime eventDate;
        QString prohod;
        QDateTime passDate;
    };
    using Group = QMap<QUuid, QList<KeyRecord>>;

    struct LegacyPass
    {
        QString clientId;
        bool direction = false;
        QDateTime attemptDate;
        QString prohod;
    };

    QList<KeyRecord> keysInHand(QSqlQuery& skud);
    void readZoneMsCode(QSqlQuery& skud);
    QList<LegacyPass> latestPasses(QSqlQuery& legacy, const QList<qint64>& legacyIds);
    static QStringList lines(const Group& group, bool returned);

    QTimer* timer_ = nullptr;
    int timeout_ = 300;
    int maximumOuputTime_ = 900;
    QUuid currentZoneId_;
    std::atomic<qint64> currentZoneMsCode_{0};
    // The legacy journal's query is given up after this many seconds ([legacy_database] query_timeout).
    int legacyQueryTimeout_ = 30;
};

#pragma once

#include "appserverprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>

class VaroBaseApiTableModel;

// The stand-in server of a model test: started once per test program, the HTTP API and the notification
// connection pointed at it, and the demo installation's ids at hand. Loads wait with a bound (testTimeout())
// and report failure instead of hanging.
class ModelServerFixture
{
public:
    // False with a reason (QSKIP or QFAIL decided by the caller) when the server cannot run.
    bool start(QString* reason, int clients = 0);
    // start() for a test program's initTestCase(): when the server cannot run, the test is skipped, or fails
    // where VARO_TEST_REQUIRE_SERVICES asks for the services, and the caller returns on false.
    bool startForTest();
    void stop();

    AppServerProcess& server() { return m_server; }
    QJsonObject demo() const { return m_demo; }
    QUuid uuid(const char* key) const;
    QList<QUuid> uuidList(const char* key) const;
    QString zoneOfBuilding() const { return m_demo.value(QLatin1String("entrance_zone_id")).toString(); }

    // GET of an API path and query ("guest_memos/?zone_id=..."): the payload's rows.
    QJsonArray rows(const QString& pathAndQuery);

    // refresh() and wait for the first page (or a failure); true when the rows arrived.
    static bool load(VaroBaseApiTableModel& model, int timeoutMs = 10000);
    // Waits until the model's own refresh, scheduled by its settings, has brought rows.
    static bool waitLoaded(VaroBaseApiTableModel& model, int timeoutMs = 10000);
    // Pages in everything the server has.
    static bool fetchAll(VaroBaseApiTableModel& model, int timeoutMs = 20000);
    // A request of the model itself after whatever it asked for before, and its reply: a refresh, answered
    // after any earlier request of the model. "Nothing else happens" is checked after this; the model
    // has then been refreshed once more.
    static bool roundTrip(VaroBaseApiTableModel& model, int timeoutMs = 10000);
    // API requests the server has read so far (its log), those whose path holds `path` when given.
    int apiRequests(const QString& path = QString()) const;
    // Waits until the server has read more than `count` API requests (of `path`); true when it has.
    bool waitApiRequests(int count, const QString& path = QString(), int timeoutMs = 10000) const;
    // True once the server sends every one of these notification names to this program.
    bool waitSubscribed(const QStringList& names, int timeoutMs = 10000);

private:
    AppServerProcess m_server;
    QJsonObject m_demo;
};

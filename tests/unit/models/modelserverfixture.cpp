#include "modelserverfixture.h"

#include "jsonrpcrequest.h"
#include "testtimeout.h"
#include "varobaseapitablemodel.h"
#include "varowebsocketconnection.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// On failure the cause goes to reason, which is left untouched on success. A clients value of 0
// keeps the server's own data size; a larger one also raises the time limit from 15 seconds to 10
// minutes.
bool ModelServerFixture::start(QString* reason, int clients)
{
    if (!AppServerProcess::isAvailable()) {
        *reason = QStringLiteral("build/bin/appserver is missing");
        return false;
    }
    if (clients > 0)
        m_server.setClients(clients);
    if (!m_server.start(testTimeout(clients > 0 ? 600000 : 15000))) {
        *reason = m_server.errorString();
        return false;
    }
    m_demo = m_server.demo();
    if (m_demo.isEmpty()) {
        *reason = QStringLiteral("no demo installation: ") + m_server.errorString();
        return false;
    }
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(m_server.httpUrl());
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    connection->setUrl(m_server.wsUrl());
    // The connection is a global instance and may still be running from earlier use.
    if (!connection->isRunning())
        connection->start();
    return true;
}

// qFail and qSkip only record the result and do not leave the calling test, so the caller must
// return when this gives false.
bool ModelServerFixture::startForTest()
{
    QString reason;
    if (start(&reason))
        return true;
    if (qEnvironmentVariableIsSet("VARO_TEST_REQUIRE_SERVICES"))
        QTest::qFail(qPrintable(reason), __FILE__, __LINE__);
    else
        QTest::qSkip(qPrintable(reason), __FILE__, __LINE__);
    return false;
}

void ModelServerFixture::stop()
{
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    if (connection->isRunning())
        connection->stop();
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(QUrl());
    m_server.stop();
}

// A key missing from the demo data gives a null id.
QUuid ModelServerFixture::uuid(const char* key) const
{
    return QUuid::fromString(m_demo.value(QLatin1String(key)).toString());
}

QList<QUuid> ModelServerFixture::uuidList(const char* key) const
{
    QList<QUuid> ids;
    for (const QJsonValue& value : m_demo.value(QLatin1String(key)).toArray())
        ids.append(QUuid::fromString(value.toString()));
    return ids;
}

// Asks the server directly, past the models. A failed request or a reply that is not JSON gives an
// empty array, just like an empty result.
QJsonArray ModelServerFixture::rows(const QString& pathAndQuery)
{
    const AppServerProcess::HttpReply reply =
        m_server.http("GET", QStringLiteral("/api/1.0/") + pathAndQuery);
    const QJsonObject document = QJsonDocument::fromJson(reply.body).object();
    return document.value(QLatin1String("result")).toArray();
}

bool ModelServerFixture::load(VaroBaseApiTableModel& model, int timeoutMs)
{
    // The spies must exist before refresh(), or a signal sent during that call would be missed.
    QSignalSpy refreshed(&model, &VaroBaseApiTableModel::refreshed);
    QSignalSpy failed(&model, &VaroBaseApiTableModel::loadFailed);
    model.refresh();
    QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (refreshed.isEmpty() && failed.isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    return !refreshed.isEmpty();
}

bool ModelServerFixture::roundTrip(VaroBaseApiTableModel& model, int timeoutMs)
{
    if (load(model, timeoutMs))
        return true;
    qWarning().noquote() << "round trip to the stand-in server failed:" << model.lastError();
    return false;
}

// Counts matching lines of the server log. The path matches as a substring, and an empty one
// counts all API requests.
int ModelServerFixture::apiRequests(const QString& path) const
{
    int count = 0;
    const QStringList lines = m_server.log().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.contains(QLatin1String(" /api/1.0/")) && (path.isEmpty() || line.contains(path)))
            ++count;
    }
    return count;
}

bool ModelServerFixture::waitApiRequests(int count, const QString& path, int timeoutMs) const
{
    QDeadlineTimer deadline(testTimeout(timeoutMs));
    // Waits for more than count requests: with a count of 3 it returns at the fourth.
    while (apiRequests(path) <= count) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Starts no load itself, and a refreshed signal sent before the call is not seen.
bool ModelServerFixture::waitLoaded(VaroBaseApiTableModel& model, int timeoutMs)
{
    QSignalSpy refreshed(&model, &VaroBaseApiTableModel::refreshed);
    return refreshed.wait(testTimeout(timeoutMs));
}

bool ModelServerFixture::fetchAll(VaroBaseApiTableModel& model, int timeoutMs)
{
    QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (!deadline.hasExpired()) {
        if (model.isLoading()) {
            QTest::qWait(5);
            continue;
        }
        // Asked only while no load is running, so the end of the data and lastError() belong to a
        // finished request.
        if (!model.canFetchMore(QModelIndex()))
            return model.lastError().isEmpty();
        model.fetchMore(QModelIndex());
    }
    return false;
}

bool ModelServerFixture::waitSubscribed(const QStringList& names, int timeoutMs)
{
    QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (!deadline.hasExpired()) {
        const QJsonArray clients = m_server.state().value(QLatin1String("ws_clients")).toArray();
        for (const QJsonValue& client : clients) {
            const QJsonArray subscribed = client.toObject().value(QLatin1String("subscriptions")).toArray();
            // One client must hold all the names; names spread over two clients do not count.
            bool all = true;
            for (const QString& name : names)
                all = all && subscribed.contains(name);
            if (all)
                return true;
        }
        QTest::qWait(20);
    }
    return false;
}

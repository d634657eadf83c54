#include "appserverprocess.h"
#include "checkedcall.h"
#include "closeclientsessionrequest.h"
#include "jsonrpcboolresponce.h"
#include "jsonrpcrequest.h"
#include "registerclientsessionrequest.h"
#include "registerclientsessionresponce.h"
#include "varobaseapiobject.h"
#include "varowebsocketconnection.h"
#include "varowebsocketnotifywatcher.h"

#include <QJsonArray>
#include <QtTest>

#include <csignal>

namespace {

// The server process, found by its store file, which is unique to each AppServerProcess.
pid_t serverPid(const AppServerProcess& server)
{
    const QByteArray store = server.storePath().toLocal8Bit();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const int pid = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(store))
            return pid_t(pid);
    }
    return 0;
}

// Collects the connection's signals in the test's thread, where they arrive by queued delivery as they do in
// the program.
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(VaroWebSocketConnection* connection)
    {
        connect(connection, &VaroWebSocketConnection::socketConnected, this, [this] { ++connected; });
        connect(connection, &VaroWebSocketConnection::socketDisconnected, this, [this] { ++disconnected; });
        connect(connection, &VaroWebSocketConnection::reconnected, this, [this] {
            ++reconnected;
            connectedAtReconnect = connected;
        });
        connect(connection, &VaroWebSocketConnection::serverError, this,
                [this](const QString& text) { errors.append(text); });
        connect(connection, &VaroWebSocketConnection::serverResponce, this,
                [this](const QUuid& id, const QJsonObject& reply) {
                    ++replyCount[id];
                    replies.insert(id, reply);
                });
    }

    int connected = 0;
    int disconnected = 0;
    int reconnected = 0;
    // How many socketConnected() had arrived when the last reconnected() did.
    int connectedAtReconnect = 0;
    QStringList errors;
    QHash<QUuid, QJsonObject> replies;
    QHash<QUuid, int> replyCount;
};

class NotifiedApiObject : public VaroBaseApiObject
{
public:
    using VaroBaseApiObject::VaroBaseApiObject;
    QList<QPair<QString, QJsonObject>> notifications;

protected:
    void processNotification(const QString& name, const QJsonObject& data) override
    {
        notifications.append({name, data});
    }
};

int errorCode(const QJsonObject& reply)
{
    return reply.value("error").toObject().value("code").toInt();
}

} // namespace

// The application server connection over a real socket to the stand-in server: reply matching, failures
// reported as replies, notifications, and the link coming back by itself.
class TestVaroWebSocketConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestWhileStopped();
    void repliesMatchedById();
    void signInAndOut();
    void notificationsReachSubscribers();
    void silentServerRequestTimesOut();
    void reconnectsAfterServerRestart();
    void deadServerDetected();
    void stopThenStart();

private:
    void waitConnected();
    QUuid send(const QString& method, const QJsonObject& params = QJsonObject());

    AppServerProcess m_server;
    QJsonObject m_demo;
    VaroWebSocketConnection* m_connection = nullptr;
    Recorder* m_recorder = nullptr;
};

void TestVaroWebSocketConnection::initTestCase()
{
    VARO_REQUIRE_APPSERVER();
    m_server.setClients(10);
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_demo = m_server.demo();
    m_connection = VaroWebSocketConnection::globalInstance();
    m_connection->setUrl(m_server.wsUrl());
    m_connection->setHeartbeat(200, 1000);
    m_recorder = new Recorder(m_connection);
}

void TestVaroWebSocketConnection::cleanupTestCase()
{
    if (m_connection)
        m_connection->stop();
    delete m_recorder;
    m_server.stop();
}

void TestVaroWebSocketConnection::waitConnected()
{
    if (!m_connection->isRunning())
        m_connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_connection->isConnected(), 10000);
}

QUuid TestVaroWebSocketConnection::send(const QString& method, const QJsonObject& params)
{
    JsonRpcRequest request(method, QUuid::createUuid());
    request.setParams(params);
    m_connection->sendJsonRequest(request.jsonData());
    return request.requestId();
}

void TestVaroWebSocketConnection::requestWhileStopped()
{
    m_connection->stop();
    QVERIFY(!m_connection->isConnected());
    const QUuid id = send(QStringLiteral("find_client"));
    // Never answered from inside the caller's own send.
    QVERIFY(!m_recorder->replies.contains(id));
    QTRY_VERIFY(m_recorder->replies.contains(id));
    const QJsonObject reply = m_recorder->replies.value(id);
    QCOMPARE(errorCode(reply), -32000);
    QCOMPARE(JsonRpcResponce::requestId(reply), id);
    QVERIFY(!reply.value("error").toObject().value("description").toString().isEmpty());
}

void TestVaroWebSocketConnection::repliesMatchedById()
{
    const int connectedBefore = m_recorder->connected;
    VARO_CHECKED(waitConnected());
    QTRY_COMPARE(m_recorder->connected, connectedBefore + 1);
    // The first connection of the program is no reconnection.
    QCOMPARE(m_recorder->reconnected, 0);

    RegisterClientSessionRequest signIn;
    signIn.setArmServiceUuid(QUuid::createUuid());
    signIn.setRequestId(QUuid::createUuid());
    signIn.setIdentityType(Varo::PinCodeIdentity);
    signIn.setPinCode(1);
    CloseClientSessionRequest close;
    close.setSessionId(QUuid::createUuid());
    const QUuid unknownId = QUuid::createUuid();

    m_connection->sendJsonRequest(signIn.jsonData());
    m_connection->sendJsonRequest(JsonRpcRequest(QStringLiteral("no_such_method"), unknownId).jsonData());
    m_connection->sendJsonRequest(close.jsonData());

    for (const QUuid& id : {signIn.requestId(), unknownId, close.requestId()}) {
        QTRY_VERIFY(m_recorder->replies.contains(id));
        QCOMPARE(JsonRpcResponce::requestId(m_recorder->replies.value(id)), id);
        QCOMPARE(m_recorder->replyCount.value(id), 1);
    }
    QCOMPARE(errorCode(m_recorder->replies.value(unknownId)), -32601);

    // An unknown workstation gets no session, and the reason is readable.
    const QJsonObject signInReply = m_recorder->replies.value(signIn.requestId());
    RegisterClientSessionResponce responce(JsonRpcResponce::requestId(signInReply));
    responce.setJsonData(signInReply);
    QVERIFY(!responce.isHasRule());
    QVERIFY(responce.sessionId().isNull());
    QVERIFY(!responce.ruleMessage().isEmpty());
}

void TestVaroWebSocketConnection::signInAndOut()
{
    VARO_CHECKED(waitConnected());
    QJsonObject guard;
    for (const QJsonValue& value : m_demo.value("guards").toArray()) {
        if (value.toObject().value("has_right").toBool()) {
            guard = value.toObject();
            break;
        }
    }
    QVERIFY(!guard.isEmpty());

    RegisterClientSessionRequest signIn;
    signIn.setArmServiceUuid(QUuid::fromString(m_demo.value("service_uuid").toString()));
    signIn.setRequestId(QUuid::createUuid());
    signIn.setIdentityType(Varo::PinCodeIdentity);
    signIn.setPinCode(guard.value("pin").toString().toInt());
    m_connection->sendJsonRequest(signIn.jsonData());
    QTRY_VERIFY(m_recorder->replies.contains(signIn.requestId()));
    const QJsonObject reply = m_recorder->replies.value(signIn.requestId());
    RegisterClientSessionResponce responce(JsonRpcResponce::requestId(reply));
    responce.setJsonData(reply);
    QVERIFY2(responce.isHasRule(), qPrintable(responce.ruleMessage()));
    QCOMPARE(responce.clientId(), QUuid::fromString(guard.value("client_id").toString()));
    QCOMPARE(responce.surname(), guard.value("surname").toString());
    QVERIFY(!responce.sessionId().isNull());

    CloseClientSessionRequest close;
    close.setSessionId(responce.sessionId());
    m_connection->sendJsonRequest(close.jsonData());
    QTRY_VERIFY(m_recorder->replies.contains(close.requestId()));
    JsonRpcBoolResponce closed(close.requestId());
    closed.setJsonData(m_recorder->replies.value(close.requestId()));
    QVERIFY(closed.isOk());
}

void TestVaroWebSocketConnection::notificationsReachSubscribers()
{
    VARO_CHECKED(waitConnected());
    const QUuid watchedClient = QUuid::createUuid();
    const QString watchedText = watchedClient.toString(QUuid::WithoutBraces);

    VaroWebSocketNotifyWatcher watcher;
    watcher.subscribeToNotification(QStringLiteral("client_changed"));
    QSignalSpy watcherSpy(&watcher, &VaroWebSocketNotifyWatcher::notification);
    VaroWebSocketNotifyWatcher filtered;
    filtered.subscribeToNotification(VaroWatcherNotificationInfo(QStringLiteral("client_changed"),
                                                                 QStringLiteral("client_id"), watchedClient));
    QSignalSpy filteredSpy(&filtered, &VaroWebSocketNotifyWatcher::notification);
    NotifiedApiObject apiObject;
    apiObject.subscribeToNotification(QStringLiteral("guest_groups_changed"));

    const QJsonObject otherClient{{"client_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    QTRY_VERIFY(m_server.hasSubscriber({QStringLiteral("client_changed")}));
    QTRY_VERIFY(m_server.hasSubscriber({QStringLiteral("guest_groups_changed")}));
    QCOMPARE(m_server.notify(QStringLiteral("client_changed"), otherClient), 1);
    QTRY_COMPARE(watcherSpy.count(), 1);
    QCOMPARE(watcherSpy.at(0).at(0).toString(), QStringLiteral("client_changed"));
    QCOMPARE(watcherSpy.at(0).at(1).toJsonObject(), otherClient);

    QCOMPARE(m_server.notify(QStringLiteral("client_changed"), {{"client_id", watchedText}}), 1);
    QTRY_COMPARE(filteredSpy.count(), 1);
    QCOMPARE(filteredSpy.at(0).at(1).toJsonObject().value("client_id").toString(), watchedText);
    QTRY_COMPARE(watcherSpy.count(), 2);

    const QJsonObject group{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"count", 3}};
    QCOMPARE(m_server.notify(QStringLiteral("guest_groups_changed"), group), 1);
    QTRY_COMPARE(apiObject.notifications.size(), 1);
    QCOMPARE(apiObject.notifications.at(0).first, QStringLiteral("guest_groups_changed"));
    QCOMPARE(apiObject.notifications.at(0).second, group);
    // Each receiver gets only the names it subscribed to.
    QCOMPARE(watcherSpy.count(), 2);
    QCOMPARE(filteredSpy.count(), 1);
}

void TestVaroWebSocketConnection::silentServerRequestTimesOut()
{
    VARO_CHECKED(waitConnected());
    m_connection->setRequestTimeout(600);
    QVERIFY(m_server.stopAnswering());
    const QUuid id = send(QStringLiteral("find_client"), {{"identity_type", 0}, {"pin_code", 1}});
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->replies.contains(id), 5000);
    const QJsonObject reply = m_recorder->replies.value(id);
    QCOMPARE(errorCode(reply), -32000);
    QCOMPARE(reply.value("error").toObject().value("message").toString(), QStringLiteral("Timeout"));
    QVERIFY(m_server.resume());
    m_connection->setRequestTimeout(30000);
    // The link itself is still good.
    const QUuid next = send(QStringLiteral("no_such_method"));
    QTRY_VERIFY(m_recorder->replies.contains(next));
    QCOMPARE(errorCode(m_recorder->replies.value(next)), -32601);
    QCOMPARE(m_recorder->replyCount.value(id), 1);
}

void TestVaroWebSocketConnection::reconnectsAfterServerRestart()
{
    VARO_CHECKED(waitConnected());
    VaroWebSocketNotifyWatcher watcher;
    watcher.subscribeToNotification(QStringLiteral("client_removed"));
    QSignalSpy watcherSpy(&watcher, &VaroWebSocketNotifyWatcher::notification);
    QTRY_VERIFY(m_server.hasSubscriber({QStringLiteral("client_removed")}));
    QCOMPARE(m_server.notify(QStringLiteral("client_removed"), {}), 1);
    QTRY_COMPARE(watcherSpy.count(), 1);

    // A request under way when the server goes away is answered all the same.
    QVERIFY(m_server.stopAnswering());
    const QUuid pending = send(QStringLiteral("find_client"), {{"identity_type", 0}, {"pin_code", 1}});
    const int disconnectedBefore = m_recorder->disconnected;
    const quint16 wsPort = m_server.wsPort();
    m_server.stop();
    QTRY_COMPARE(m_recorder->disconnected, disconnectedBefore + 1);
    QVERIFY(!m_connection->isConnected());
    QTRY_VERIFY(m_recorder->replies.contains(pending));
    QCOMPARE(errorCode(m_recorder->replies.value(pending)), -32000);

    const QUuid whileDown = send(QStringLiteral("find_client"));
    QTRY_VERIFY(m_recorder->replies.contains(whileDown));
    QCOMPARE(errorCode(m_recorder->replies.value(whileDown)), -32000);

    const int connectedBefore = m_recorder->connected;
    const int reconnectedBefore = m_recorder->reconnected;
    QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
    QCOMPARE(m_server.wsPort(), wsPort);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->connected == connectedBefore + 1, 10000);
    // Subscribers hear that they missed what the server sent meanwhile, after the link is up.
    QTRY_COMPARE(m_recorder->reconnected, reconnectedBefore + 1);
    QCOMPARE(m_recorder->connectedAtReconnect, connectedBefore + 1);
    // The subscription was sent again on the new link.
    QTRY_VERIFY(m_server.hasSubscriber({QStringLiteral("client_removed")}));
    QCOMPARE(m_server.notify(QStringLiteral("client_removed"), {{"id", "x"}}), 1);
    QTRY_COMPARE(watcherSpy.count(), 2);
    QCOMPARE(watcherSpy.last().at(1).toJsonObject(), (QJsonObject{{"id", "x"}}));
}

void TestVaroWebSocketConnection::deadServerDetected()
{
    VARO_CHECKED(waitConnected());
    const int disconnectedBefore = m_recorder->disconnected;
    const int connectedBefore = m_recorder->connected;
    // A frozen server keeps its sockets open: only the heartbeat can tell.
    const pid_t pid = serverPid(m_server);
    QVERIFY(pid > 0);
    ::kill(pid, SIGSTOP);
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->disconnected, disconnectedBefore + 1, 5000);
    QVERIFY(!m_connection->isConnected());
    QVERIFY(!m_recorder->errors.isEmpty());
    ::kill(pid, SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->connected == connectedBefore + 1, 15000);
    const QUuid id = send(QStringLiteral("no_such_method"));
    QTRY_VERIFY(m_recorder->replies.contains(id));
    QCOMPARE(errorCode(m_recorder->replies.value(id)), -32601);
}

void TestVaroWebSocketConnection::stopThenStart()
{
    VARO_CHECKED(waitConnected());
    const int disconnectedBefore = m_recorder->disconnected;
    const int connectedBefore = m_recorder->connected;
    m_connection->stop();
    QVERIFY(!m_connection->isRunning());
    QVERIFY(!m_connection->isConnected());
    QTRY_COMPARE(m_recorder->disconnected, disconnectedBefore + 1);
    m_connection->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->connected, connectedBefore + 1, 10000);
}

QTEST_GUILESS_MAIN(TestVaroWebSocketConnection)
#include "tst_varowebsocketconnection.moc"

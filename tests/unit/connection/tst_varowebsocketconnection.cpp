#include "closeclientsessionrequest.h"
#include "jsonrpcrequest.h"
#include "registerclientsessionrequest.h"
#include "registerclientsessionresponce.h"
#include "varobaseapiobject.h"
#include "varowebsocketconnection.h"
#include "varowebsocketnotifywatcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

// The stand-in application server as a child process on ports of its own.
class ServerProcess
{
public:
    ~ServerProcess() { stop(); }

    bool start(quint16 wsPort = 0, quint16 httpPort = 0)
    {
        m_process.setProgram(QStringLiteral(VARO_BIN_DIR "/appserver"));
        m_process.setArguments({"--ws-port", QString::number(wsPort), "--http-port",
                                QString::number(httpPort), "--clients", "10"});
        // The server's own log only when asked for: it writes a line per message.
        if (qEnvironmentVariableIsSet("VARO_TEST_SERVER_LOG"))
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        else
            m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        static const QRegularExpression ready(QStringLiteral("appserver: ready ws=(\\d+) http=(\\d+)"));
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            output += m_process.readAllStandardOutput();
            const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                m_wsPort = match.captured(1).toUShort();
                m_httpPort = match.captured(2).toUShort();
                return true;
            }
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        resume();
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void pause() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

    quint16 wsPort() const { return m_wsPort; }
    quint16 httpPort() const { return m_httpPort; }
    QUrl wsUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_wsPort)); }
    QUrl httpUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_httpPort)); }

    // POST to one of the server's control paths; the result member of the reply.
    QJsonValue control(const QString& path, const QJsonObject& body = QJsonObject())
    {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(m_httpPort).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setTransferTimeout(5000);
        QNetworkReply* reply = m_manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(6000);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return answer.value(QStringLiteral("result"));
    }

    bool isSubscribed(const QString& name)
    {
        const QJsonArray clients = control(QStringLiteral("state")).toObject().value("ws_clients").toArray();
        for (const QJsonValue& client : clients) {
            if (client.toObject().value("subscriptions").toArray().contains(name))
                return true;
        }
        return false;
    }

    // Sends a notification; how many sockets got it.
    int notify(const QString& name, const QJsonObject& data)
    {
        return control(QStringLiteral("notify"), {{"name", name}, {"data", data}})
            .toObject()
            .value(QStringLiteral("delivered"))
            .toInt(-1);
    }

private:
    QProcess m_process;
    QNetworkAccessManager m_manager;
    quint16 m_wsPort = 0;
    quint16 m_httpPort = 0;
};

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
    void notificationsReachSubscribers();
    void silentServerRequestTimesOut();
    void reconnectsAfterServerRestart();
    void deadServerDetected();
    void stopThenStart();

private:
    void waitConnected();
    QUuid send(const QString& method, const QJsonObject& params = QJsonObject());

    ServerProcess m_server;
    VaroWebSocketConnection* m_connection = nullptr;
    Recorder* m_recorder = nullptr;
};

void TestVaroWebSocketConnection::initTestCase()
{
    if (!QFile::exists(QStringLiteral(VARO_BIN_DIR "/appserver"))) {
        if (qEnvironmentVariableIsSet("VARO_TEST_REQUIRE_SERVICES"))
            QFAIL("build/bin/appserver is missing");
        QSKIP("build/bin/appserver is missing");
    }
    QVERIFY(m_server.start());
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
    waitConnected();
    QTRY_COMPARE(m_recorder->connected, connectedBefore + 1);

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

void TestVaroWebSocketConnection::notificationsReachSubscribers()
{
    waitConnected();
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
    QTRY_VERIFY(m_server.isSubscribed(QStringLiteral("client_changed")));
    QTRY_VERIFY(m_server.isSubscribed(QStringLiteral("guest_groups_changed")));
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
    waitConnected();
    m_connection->setRequestTimeout(600);
    m_server.control(QStringLiteral("stop_answering"));
    const QUuid id = send(QStringLiteral("find_client"), {{"identity_type", 0}, {"pin_code", 1}});
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->replies.contains(id), 5000);
    const QJsonObject reply = m_recorder->replies.value(id);
    QCOMPARE(errorCode(reply), -32000);
    QCOMPARE(reply.value("error").toObject().value("message").toString(), QStringLiteral("Timeout"));
    m_server.control(QStringLiteral("resume"));
    m_connection->setRequestTimeout(30000);
    // The link itself is still good.
    const QUuid next = send(QStringLiteral("no_such_method"));
    QTRY_VERIFY(m_recorder->replies.contains(next));
    QCOMPARE(errorCode(m_recorder->replies.value(next)), -32601);
    QCOMPARE(m_recorder->replyCount.value(id), 1);
}

void TestVaroWebSocketConnection::reconnectsAfterServerRestart()
{
    waitConnected();
    VaroWebSocketNotifyWatcher watcher;
    watcher.subscribeToNotification(QStringLiteral("client_removed"));
    QSignalSpy watcherSpy(&watcher, &VaroWebSocketNotifyWatcher::notification);
    QTRY_VERIFY(m_server.isSubscribed(QStringLiteral("client_removed")));
    QCOMPARE(m_server.notify(QStringLiteral("client_removed"), {}), 1);
    QTRY_COMPARE(watcherSpy.count(), 1);

    // A request under way when the server goes away is answered all the same.
    m_server.control(QStringLiteral("stop_answering"));
    const QUuid pending = send(QStringLiteral("find_client"), {{"identity_type", 0}, {"pin_code", 1}});
    const int disconnectedBefore = m_recorder->disconnected;
    const quint16 wsPort = m_server.wsPort();
    const quint16 httpPort = m_server.httpPort();
    m_server.stop();
    QTRY_COMPARE(m_recorder->disconnected, disconnectedBefore + 1);
    QVERIFY(!m_connection->isConnected());
    QTRY_VERIFY(m_recorder->replies.contains(pending));
    QCOMPARE(errorCode(m_recorder->replies.value(pending)), -32000);

    const QUuid whileDown = send(QStringLiteral("find_client"));
    QTRY_VERIFY(m_recorder->replies.contains(whileDown));
    QCOMPARE(errorCode(m_recorder->replies.value(whileDown)), -32000);

    const int connectedBefore = m_recorder->connected;
    QVERIFY(m_server.start(wsPort, httpPort));
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->connected == connectedBefore + 1, 10000);
    // The subscription was sent again on the new link.
    QTRY_VERIFY(m_server.isSubscribed(QStringLiteral("client_removed")));
    QCOMPARE(m_server.notify(QStringLiteral("client_removed"), {{"id", "x"}}), 1);
    QTRY_COMPARE(watcherSpy.count(), 2);
    QCOMPARE(watcherSpy.last().at(1).toJsonObject(), (QJsonObject{{"id", "x"}}));
}

void TestVaroWebSocketConnection::deadServerDetected()
{
    waitConnected();
    const int disconnectedBefore = m_recorder->disconnected;
    const int connectedBefore = m_recorder->connected;
    // A frozen server keeps its sockets open: only the heartbeat can tell.
    m_server.pause();
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->disconnected, disconnectedBefore + 1, 5000);
    QVERIFY(!m_connection->isConnected());
    QVERIFY(!m_recorder->errors.isEmpty());
    m_server.resume();
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->connected == connectedBefore + 1, 15000);
    const QUuid id = send(QStringLiteral("no_such_method"));
    QTRY_VERIFY(m_recorder->replies.contains(id));
    QCOMPARE(errorCode(m_recorder->replies.value(id)), -32601);
}

void TestVaroWebSocketConnection::stopThenStart()
{
    waitConnected();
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

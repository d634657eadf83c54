// An application server (a real WebSocket server of the test) that floods the workstation's connection with
// malformed messages: the log gets a bounded number of lines however many come, says that it counts the
// rest, and a card number quoted in a server's text is written as the program writes its own.

#include "jsonrpcrequest.h"
#include "testtimeout.h"
#include "varowebsocketconnection.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <utility>

namespace {
QMutex logMutex;
QStringList logLines;

// The program's log as far as this test needs it: what would go to the file (info and above), from any
// thread.
void captureLog(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        return;
    QMutexLocker locker(&logMutex);
    logLines.append(text);
}

QStringList takeLogLines()
{
    QMutexLocker locker(&logMutex);
    return std::exchange(logLines, {});
}
} // namespace

class TestMalformedServerFlood : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_server.reset(new QWebSocketServer(QStringLiteral("flood"), QWebSocketServer::NonSecureMode));
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        QSignalSpy accepted(m_server.get(), &QWebSocketServer::newConnection);
        m_connection = VaroWebSocketConnection::globalInstance();
        m_connection->setUrl(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort())));
        m_connection->start();
        QVERIFY(accepted.wait(testTimeout(10000)));
        m_peer = m_server->nextPendingConnection();
        QVERIFY(m_peer);
        // The server does not own what it hands out: the peer goes with it.
        m_peer->setParent(m_server.get());
        QTRY_VERIFY_WITH_TIMEOUT(m_connection->isConnected(), testTimeout(10000));
        // Whatever the connection sends, the server answers a request with an id (the barrier below).
        connect(m_peer, &QWebSocket::textMessageReceived, m_peer, [this](const QString& text) {
            const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
            if (request.value(QLatin1String("id")).isString()) {
                m_peer->sendTextMessage(QString::fromUtf8(
                    QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                              {QStringLiteral("id"), request.value(QLatin1String("id"))},
                                              {QStringLiteral("result"), true}})
                        .toJson(QJsonDocument::Compact)));
            }
        });
        m_previousHandler = qInstallMessageHandler(captureLog);
        takeLogLines();
    }

    void cleanup()
    {
        qInstallMessageHandler(m_previousHandler);
        m_connection->stop();
        m_server.reset();
    }

    void floodWritesBoundedLines_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("line");
        QTest::newRow("not JSON") << QByteArray("{\"jsonrpc\": \"2.0\", oops")
                                  << "Dropped a message of the application server that is no JSON object";
        QTest::newRow("a JSON array") << QByteArray("[1, 2, 3]")
                                      << "Dropped a message of the application server that is no JSON object";
        QTest::newRow("a notification without name")
            << QByteArray("{\"jsonrpc\": \"2.0\", \"method\": \"notification\", \"params\": {}}")
            << "Dropped a notification without name";
        QTest::newRow("neither reply nor notification")
            << QByteArray("{\"jsonrpc\": \"2.0\", \"id\": \"x\"}")
            << "Dropped a message of the application server that is neither reply nor notification";
        QTest::newRow("an error without request id")
            << QByteArray("{\"jsonrpc\": \"2.0\", \"id\": null, \"error\": {\"code\": -32000, \"message\": "
                          "\"Error\", \"description\": \"Карта 0004512345 не найдена\"}}")
            << "Application server error without request id: Карта …2345 не найдена";
    }

    void floodWritesBoundedLines()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, line);
        const int flood = 3000;
        for (int i = 0; i < flood; ++i)
            m_peer->sendTextMessage(QString::fromUtf8(frame));
        // Answered after every frame of the flood on the same connection: by then all of them were read.
        QSignalSpy replied(m_connection, &VaroWebSocketConnection::serverResponce);
        JsonRpcRequest barrier(QStringLiteral("after_the_flood"), QUuid::createUuid());
        m_connection->sendJsonRequest(barrier.jsonData());
        QVERIFY(replied.wait(testTimeout(30000)));
        QCOMPARE(replied.first().first().toUuid(), barrier.requestId());

        const QStringList lines = takeLogLines();
        const QStringList floodLines = lines.filter(line);
        QVERIFY2(!floodLines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        // A bounded few, and one line saying that the rest are counted.
        QVERIFY2(floodLines.size() <= 20, qPrintable(QString::number(floodLines.size())));
        QCOMPARE(lines.filter(QStringLiteral("further ones are counted, not logged")).size(), 1);
        QVERIFY2(lines.size() <= floodLines.size() + 2, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("4512345")));
    }

private:
    std::unique_ptr<QWebSocketServer> m_server;
    QWebSocket* m_peer = nullptr;
    VaroWebSocketConnection* m_connection = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

QTEST_GUILESS_MAIN(TestMalformedServerFlood)
#include "tst_malformedserverflood.moc"

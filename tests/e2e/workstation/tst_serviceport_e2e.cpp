// The service port of the real workstation under a local tool's load: a client that connects while the
// program still waits for its settings, thousands of connections that come and go, frames far over the
// port's size limit, and a port held by another program.

#include "appserverprocess.h"
#include "checkedcall.h"
#include "serviceclient.h"
#include "testtimeout.h"
#include "workstationprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <csignal>
#include <memory>

namespace {
QString replyId(const ServiceClient::Frame& frame)
{
    return QJsonDocument::fromJson(frame.data).object().value(QLatin1String("id")).toString();
}
} // namespace

class TestServicePortE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_APPSERVER();
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_serviceUuid = m_server.demo().value(QLatin1String("service_uuid")).toString();
        QVERIFY(!m_serviceUuid.isEmpty());
    }

    void cleanup() { m_server.resume(); }

    void clientOfTheStartUpIsAnsweredOnceTheSceneIsUp()
    {
        // The settings come late, so the program waits for them with its service port already open.
        QVERIFY(m_server.setFault(AppServerProcess::Fault::Slow, 1, AppServerProcess::Channel::Http, 1500));
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        workstation.start();

        ServiceClient early;
        QVERIFY(early.openWithin(workstation.servicePort(), 15000));
        early.send(ServiceClient::request(QStringLiteral("hello"), {}, QStringLiteral("first")), false);
        early.send(ServiceClient::request(QStringLiteral("subscribe"),
                                          {{QStringLiteral("event"), QStringLiteral("closeApplication")}}),
                   true);
        early.send(ServiceClient::request(QStringLiteral("hello"), {}, QStringLiteral("second")), true);
        QVERIFY2(!workstation.logText().contains(QStringLiteral("first frame shown")),
                 "the requests must go out before the scene is up");

        QVERIFY2(workstation.waitForFirstFrame(), qPrintable(workstation.logText()));
        QVERIFY2(early.waitForFrames(2, 10000), qPrintable(workstation.logText()));
        QCOMPARE(replyId(early.frames.at(0)), QStringLiteral("first"));
        QVERIFY(!early.frames.at(0).isBinary);
        QCOMPARE(replyId(early.frames.at(1)), QStringLiteral("second"));
        QVERIFY(early.frames.at(1).isBinary);
        QVERIFY(
            workstation.logText().contains(QStringLiteral("service requests held until the scene was up")));

        // The subscription sent in the same window holds.
        QCOMPARE(workstation.stop(SIGTERM), 0);
        QVERIFY(early.waitForFrames(3));
        QCOMPARE(QJsonDocument::fromJson(early.frames.at(2).data)
                     .object()
                     .value(QLatin1String("params"))
                     .toObject()
                     .value(QLatin1String("event"))
                     .toString(),
                 QStringLiteral("closeApplication"));
    }

    void connectionsThatComeAndGoAreFreed()
    {
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        workstation.start();
        QVERIFY2(workstation.waitForFirstFrame(), qPrintable(workstation.logText()));

        // Warm-up first: the allocator and Qt's caches settle, then the rest must not grow with the count.
        QVERIFY(ServiceClient::cycleConnections(workstation.servicePort(), 1000));
        const qint64 before = workstation.residentKiB();
        QVERIFY(before > 0);
        QVERIFY(ServiceClient::cycleConnections(workstation.servicePort(), 9000));
        const qint64 after = workstation.residentKiB();
        qInfo() << "resident memory after 1000 cycles" << before << "KiB, after 10000" << after << "KiB";
#ifndef __SANITIZE_ADDRESS__
        // A connection kept until the end costs several KiB; 9000 of them would be far over this bound.
        QVERIFY2(after - before < 24 * 1024,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(after - before)));
#else
        // AddressSanitizer holds freed memory back to catch late uses, so resident memory grows either way:
        // the bound is checked by the normal build.
#endif

        ServiceClient client;
        QVERIFY(client.open(workstation.servicePort()));
        client.send(ServiceClient::request(QStringLiteral("hello")), false);
        QVERIFY(client.waitForFrames(1));
        QCOMPARE(workstation.stop(SIGTERM), 0);
    }

    void oversizedMessageIsRefusedWithoutStall_data()
    {
        QTest::addColumn<bool>("oneFrame");
        QTest::newRow("one 16 MiB frame") << true;
        QTest::newRow("16 MiB in 512 KiB frames") << false;
    }

    void oversizedMessageIsRefusedWithoutStall()
    {
        QFETCH(bool, oneFrame);
        if (!m_running) {
            m_running.reset(new WorkstationProcess);
            VARO_CHECKED(install(*m_running));
            m_running->start();
            QVERIFY2(m_running->waitForFirstFrame(), qPrintable(m_running->logText()));
        }
        ServiceClient other;
        QVERIFY(other.open(m_running->servicePort()));
        ServiceClient big;
        if (oneFrame)
            big.socket.setOutgoingFrameSize(32 * 1024 * 1024);
        QVERIFY(big.open(m_running->servicePort()));
        QSignalSpy closed(&big.socket, &QWebSocket::disconnected);

        // An unknown method of 16 MiB: before the limit, the error reply quoted it whole.
        big.send(ServiceClient::request(QString(16 * 1024 * 1024, QLatin1Char('m'))), false);
        other.send(ServiceClient::request(QStringLiteral("hello"), {}, QStringLiteral("other")), false);
        QVERIFY(other.waitForFrames(1, testTimeout(5000)));
        QCOMPARE(replyId(other.frames.first()), QStringLiteral("other"));

        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, testTimeout(5000));
        QCOMPARE(big.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QCOMPARE(big.frames.size(), 0);
        QVERIFY(m_running->waitForLog(QStringLiteral("service connection closed: a message over")));
    }

    void portHeldByAStrangerEndsTheProgram_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("hangsUp");
        QTest::newRow("answers garbage") << QByteArray("HTTP/1.1 200 OK\r\n\r\nhello\r\n") << false;
        QTest::newRow("hangs up at once") << QByteArray() << true;
    }

    void portHeldByAStrangerEndsTheProgram()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, hangsUp);
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        QTcpServer stranger;
        QVERIFY(stranger.listen(QHostAddress::LocalHost, workstation.servicePort()));
        int accepted = 0;
        connect(&stranger, &QTcpServer::newConnection, &stranger, [&] {
            while (QTcpSocket* socket = stranger.nextPendingConnection()) {
                ++accepted;
                if (!answer.isEmpty())
                    socket->write(answer);
                if (hangsUp)
                    socket->disconnectFromHost();
            }
        });

        workstation.start();
        // Not 0, which ends a kiosk session: the session starts the program again. (A stranger that stays
        // silent: tst_workstation_e2e.)
        QCOMPARE(workstation.waitForExit(30000), 3);
        QVERIFY(accepted > 0);
        const QString log = workstation.logText();
        QVERIFY2(log.contains(QStringLiteral("service port %1 is held by a program that does not answer as "
                                             "this one; ending")
                                  .arg(workstation.servicePort())),
                 qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("first frame shown")));
    }

    void cleanupTestCase()
    {
        if (m_running)
            QCOMPARE(m_running->stop(SIGTERM), 0);
    }

private:
    void install(WorkstationProcess& workstation, const QString& extra = QString())
    {
        QString error;
        QVERIFY2(workstation.install(m_server.wsUrl().toString(), m_server.httpUrl().toString(),
                                     m_serviceUuid, extra, &error),
                 qPrintable(error));
    }

    AppServerProcess m_server;
    QString m_serviceUuid;
    std::unique_ptr<WorkstationProcess> m_running;
};

QTEST_GUILESS_MAIN(TestServicePortE2e)
#include "tst_serviceport_e2e.moc"

// Operator sessions of the real workstation as the stand-in server sees them: a sign-in granted after the
// workstation gave up waiting is closed again, and ending the program with a guard signed in closes the
// session before local tools hear of the end, and leaves the server with a close frame. The test card that
// signs the guard in works only in the test build; the program as packaged ignores it.

#include "appserverprocess.h"
#include "checkedcall.h"
#include "serviceclient.h"
#include "testtimeout.h"
#include "workstationprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>

class TestOperatorSessionE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_APPSERVER();
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QJsonObject demo = m_server.demo();
        m_serviceUuid = demo.value(QLatin1String("service_uuid")).toString();
        const QJsonObject guard = demo.value(QLatin1String("guards")).toArray().first().toObject();
        m_guardId = guard.value(QLatin1String("client_id")).toString();
        m_guardCard = guard.value(QLatin1String("card_uid")).toVariant().toLongLong();
        QVERIFY(!m_serviceUuid.isEmpty() && !m_guardId.isEmpty() && m_guardCard > 0);
    }

    void cleanup() { m_server.resume(); }

    void lateGrantIsClosedOnTheServer()
    {
        const int sessionsBefore = guardSessions(false);
        QCOMPARE(guardSessions(true), 0);
        // The grant comes after the workstation's 10 s wait for it.
        QVERIFY(
            m_server.setFault(AppServerProcess::Fault::Slow, 1, AppServerProcess::Channel::WebSocket, 11500));
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        workstation.start();
        QVERIFY2(workstation.waitForLog(QStringLiteral("no reply to the sign-in request within"), 20000),
                 qPrintable(workstation.logText()));
        QVERIFY2(workstation.waitForLog(QStringLiteral("late reply to a sign-in request that was given up "
                                                       "opened a session; closing it on the server"),
                                        10000),
                 qPrintable(workstation.logText()));
        QTRY_COMPARE_WITH_TIMEOUT(guardSessions(false), sessionsBefore + 1, testTimeout(5000));
        QTRY_COMPARE_WITH_TIMEOUT(guardSessions(true), 0, testTimeout(5000));
        QVERIFY(!workstation.logText().contains(QStringLiteral("sign-in granted")));
        QCOMPARE(workstation.stop(SIGTERM), 0);
    }

    void endWithAGuardSignedInClosesTheSession_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void endWithAGuardSignedInClosesTheSession()
    {
        QFETCH(int, signalNumber);
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        workstation.start();
        QVERIFY2(workstation.waitForLog(QStringLiteral("sign-in granted"), 20000),
                 qPrintable(workstation.logText()));
        QTRY_COMPARE_WITH_TIMEOUT(guardSessions(true), 1, testTimeout(5000));

        ServiceClient subscriber;
        QVERIFY(subscriber.open(workstation.servicePort()));
        subscriber.send(
            ServiceClient::request(QStringLiteral("subscribe"),
                                   {{QStringLiteral("event"), QStringLiteral("closeApplication")}}),
            true);
        subscriber.send(ServiceClient::request(QStringLiteral("marker")), false);
        QVERIFY(subscriber.waitForFrames(1));
        int openWhenNotified = -1;
        connect(&subscriber.socket, &QWebSocket::binaryMessageReceived, this,
                [&] { openWhenNotified = guardSessions(true); });

        const qint64 closeFrames = m_server.log().count(QStringLiteral("(close frame 1000 from the client)"));
        QCOMPARE(workstation.stop(signalNumber), 0);
        QVERIFY(subscriber.waitForFrames(2));
        // Closed before the close notification went out.
        QCOMPARE(openWhenNotified, 0);
        QCOMPARE(guardSessions(true), 0);
        QVERIFY2(
            workstation.logText().contains(QStringLiteral("operator session closed on the server: true")),
            qPrintable(workstation.logText()));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.log().count(QStringLiteral("(close frame 1000 from the client)")) >
                                     closeFrames,
                                 testTimeout(5000));
    }

    // The program as packaged (built without VARO_DEBUG_AUTO_CARD) reads the test card, says so, and when its
    // moment comes presents nothing: up to the close frame that ends its link, the server got no sign-in.
    void packageBuildIgnoresTheTestCard()
    {
        const int registersBefore = sessionCalls(QStringLiteral("register_client_session"));
        QVERIFY(registersBefore >= 0);
        const int sessionsBefore = guardSessions(false);
        WorkstationProcess workstation;
        QString error;
        QVERIFY2(
            workstation.install(m_server.wsUrl().toString(), m_server.httpUrl().toString(), m_serviceUuid,
                                QStringLiteral("[debug]\nlocal_auto_card=%1\n").arg(m_guardCard), &error),
            qPrintable(error));
        workstation.start();
        QVERIFY2(workstation.waitForLog(QStringLiteral("[debug] local_auto_card is set and ignored"), 20000),
                 qPrintable(workstation.logText()));
        QVERIFY2(workstation.waitForLog(QStringLiteral("test card of [debug] local_auto_card not presented"),
                                        20000),
                 qPrintable(workstation.logText()));
        // The card number itself is never written.
        QVERIFY(!workstation.logText().contains(QString::number(m_guardCard)));

        const qint64 closeFrames = m_server.log().count(QStringLiteral("(close frame 1000 from the client)"));
        QCOMPARE(workstation.stop(SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.log().count(QStringLiteral("(close frame 1000 from the client)")) >
                                     closeFrames,
                                 testTimeout(5000));
        QCOMPARE(sessionCalls(QStringLiteral("register_client_session")), registersBefore);
        QCOMPARE(guardSessions(false), sessionsBefore);
        QVERIFY(!workstation.logText().contains(QStringLiteral("sign-in granted")));
    }

private:
    int sessionCalls(const QString& method)
    {
        const QJsonObject calls = m_server.control(QStringLiteral("/control/session_calls"), {}, false);
        return calls.contains(method) ? calls.value(method).toInt() : -1;
    }

    // The guard's sessions on the server: all of them, or only the open ones.
    int guardSessions(bool onlyOpen)
    {
        const QJsonArray sessions = m_server.state().value(QLatin1String("sessions")).toArray();
        int count = 0;
        for (const QJsonValue& value : sessions) {
            const QJsonObject session = value.toObject();
            if (session.value(QLatin1String("client_id")).toString() != m_guardId)
                continue;
            if (!onlyOpen || session.value(QLatin1String("closed_at")).toString().isEmpty())
                ++count;
        }
        return count;
    }

    // The guard's card is the installation's test card: it signs in a second after start (a test build).
    void install(WorkstationProcess& workstation)
    {
        QString error;
        workstation.setProgram(QStringLiteral(VARO_AUTOCARD_PROGRAM));
        QVERIFY2(
            workstation.install(m_server.wsUrl().toString(), m_server.httpUrl().toString(), m_serviceUuid,
                                QStringLiteral("[debug]\nlocal_auto_card=%1\n").arg(m_guardCard), &error),
            qPrintable(error));
    }

    AppServerProcess m_server;
    QString m_serviceUuid;
    QString m_guardId;
    qint64 m_guardCard = 0;
};

QTEST_GUILESS_MAIN(TestOperatorSessionE2e)
#include "tst_operatorsession_e2e.moc"

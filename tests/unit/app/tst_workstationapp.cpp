// The guard workstation's own parts of `app` against the stand-in server: the zone lookup and its outcomes,
// the evacuation request with and without a signed-in guard, its error report and what an unanswered one
// turns out to be, and the default page timer.

#include "replywatcher.h"
#include "securityqmlapp.h"
#include "testtimeout.h"
#include "varovezudedeapisettings.h"
#include "varowebsocketconnection.h"
#include "workstationfixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

class TestWorkstationApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fixture.start(&error), qPrintable(error));
        m_hallId = QUuid::fromString(m_fixture.demo().value(QLatin1String("entrance_zone_id")).toString());
        m_buildingId = QUuid::fromString(m_fixture.demo().value(QLatin1String("building_id")).toString());
        // Remembered because unansweredEvacuation() shortens it on the global connection, which
        // later tests go on using.
        m_requestTimeout = VaroWebSocketConnection::globalInstance()->requestTimeout();
    }

    void init()
    {
        QVERIFY(m_fixture.server().resume());
        QVERIFY(m_fixture.waitConnected());
        m_app.reset(new VezudedeQmlApp);
        QVERIFY(m_app->fillSettings());
        QTRY_VERIFY(m_app->isServerConnected());
    }

    // Runs after a failed test as well, so neither a shortened time-out nor an open operator
    // session is passed on. The object may be missing if init failed early, hence the check before
    // signing out.
    void cleanup()
    {
        VaroWebSocketConnection::globalInstance()->setRequestTimeout(m_requestTimeout);
        if (m_app && m_app->isAuthorized())
            m_app->closeSession();
        m_app.reset();
    }

    // idAnnounced tells whether the change of id is signalled. It is when one zone is found, when
    // the server fails and when the id is null, but not when the answer holds no zone or two.
    void zoneLookup_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("idAnnounced");
        QTest::addColumn<QString>("zoneName");
        QTest::addColumn<QString>("logged");

        QTest::newRow("one zone") << "one" << true << "Вестибюль корпуса Б" << QString();
        QTest::newRow("no zone") << "none" << false << "Главный корпус"
                                 << "^Не найдена зона [0-9a-f-]{36}$";
        QTest::newRow("two zones") << "two" << false << "Главный корпус"
                                   << "^Не корректный ответ при поиске зон";
        QTest::newRow("server error") << "error" << true << "Главный корпус" << QString();
        QTest::newRow("no zone id") << "null" << true << QString() << QString();
    }

    // Starts from a zone whose name is known, so a lookup that fails can be seen to leave that
    // name standing.
    void zoneLookup()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, idAnnounced);
        QFETCH(QString, zoneName);
        QFETCH(QString, logged);

        // Start from a known zone: building A.
        m_app->setCurrentZoneId(
            QUuid::fromString(m_fixture.demo().value(QLatin1String("other_building_id")).toString()));
        // Read straight after the call, without a wait: the lookup is finished when
        // setCurrentZoneId() returns.
        QCOMPARE(m_app->currentZoneName(), QStringLiteral("Главный корпус"));

        // A random id matches no zone, which is all that the row without a zone needs. The
        // two-zone and error rows keep it too, as their answer is scripted or replaced by a fault.
        QUuid zoneId = QUuid::createUuid();
        if (outcome == QLatin1String("one")) {
            zoneId = m_hallId;
        } else if (outcome == QLatin1String("two")) {
            QVERIFY(!m_fixture.server()
                         .control(QStringLiteral("/control/codifier_reply"),
                                  {{"entity", "zones"},
                                   {"result", QJsonArray{QJsonObject{{"name", "Первая"}},
                                                         QJsonObject{{"name", "Вторая"}}}}})
                         .isEmpty());
        } else if (outcome == QLatin1String("error")) {
            // The lookup is an HTTP request, so a fault on the WebSocket would not touch it.
            QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Error, 1,
                                                AppServerProcess::Channel::Http));
        } else if (outcome == QLatin1String("null")) {
            zoneId = QUuid();
        }
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(logged));

        QSignalSpy idSpy(m_app.get(), &VaroQmlApp::currentZoneIdChanged);
        QSignalSpy nameSpy(m_app.get(), &VaroQmlApp::currentZoneNameChanged);
        m_app->setCurrentZoneId(zoneId);
        QCOMPARE(idSpy.count(), idAnnounced ? 1 : 0);
        // The new id is stored in each row, even where the change is not announced and the old
        // name remains.
        QCOMPARE(m_app->currentZoneId(), zoneId);
        QCOMPARE(m_app->currentZoneName(), zoneName);
        // The name is announced when it really changes: with the starting name still in place no
        // signal is expected, while the null id empties the name and gives one.
        QCOMPARE(nameSpy.count(), zoneName == QStringLiteral("Главный корпус") ? 0 : 1);

        // The same id again asks nothing and says nothing: a scripted answer stays queued.
        const QJsonObject twoZones{
            {"entity", "zones"},
            {"result", QJsonArray{QJsonObject{{"name", "Первая"}}, QJsonObject{{"name", "Вторая"}}}}};
        QCOMPARE(m_fixture.server()
                     .control(QStringLiteral("/control/codifier_reply"), twoZones)
                     .value("queued")
                     .toInt(),
                 1);
        m_app->setCurrentZoneId(zoneId);
        QCOMPARE(idSpy.count(), idAnnounced ? 1 : 0);
        // Two answers queued prove that the repeated id asked nothing. A request would have used
        // up the first answer, and adding this one would have given 1 again.
        QCOMPARE(m_fixture.server()
                     .control(QStringLiteral("/control/codifier_reply"), twoZones)
                     .value("queued")
                     .toInt(),
                 2);
        // The queued answers have to go, or the lookups of the next row would receive them.
        QVERIFY(
            !m_fixture.server()
                 .control(QStringLiteral("/control/codifier_reply"), {{"entity", "zones"}, {"clear", true}})
                 .isEmpty());
    }

    void evacuation_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("withSettings");
        QTest::newRow("guard signed in, settings loaded") << true << true;
        QTest::newRow("nobody signed in") << false << true;
        QTest::newRow("settings object gone") << true << false;
    }

    // The request carries what is known at the moment: the guard's id and name when somebody is
    // signed in, the service id when the settings object exists. What is missing is left out, and
    // the evacuation is still sent.
    void evacuation()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, withSettings);
        auto settings = std::make_unique<VaroVezudedeApiSettings>();
        settings->setServiceUuid(m_app->serviceUuid());
        QVERIFY(settings->loadLastJsonSettings());
        // The service id arrives with the reply, so the settings are loaded completely before they
        // are handed over.
        QVERIFY(settings->waitForRequestFinished(10000));
        QVERIFY(!settings->serviceId().isNull());
        m_app->setVezudedeSettings(settings.get());
        // Destroys the settings after the application object has been given a plain pointer to
        // them. The request must then go out without a service id and without touching the
        // destroyed object.
        if (!withSettings)
            settings.reset();
        if (signedIn)
            QVERIFY(m_fixture.signInByPin(*m_app, QStringLiteral("2580")));
        m_app->setCurrentBuildingId(m_buildingId);
        QSignalSpy errors(m_app.get(), &VaroQmlApp::error);
        // Set up before the request goes out, so that its reply cannot be missed.
        ReplyWatcher replies;

        m_app->clearClientInBuilding(3);
        QVERIFY(!m_app->evacuationRequestId().isNull());
        QVERIFY(replies.waitFor(m_app->evacuationRequestId()));
        QCOMPARE(errors.count(), 0);

        const QJsonObject params = m_fixture.server()
                                       .control(QStringLiteral("/control/evacuations"), {}, false)
                                       .value(QLatin1String("last_params"))
                                       .toObject();
        QCOMPARE(params.value(QLatin1String("evacuation_type_id")).toInt(), 3);
        QCOMPARE(params.value(QLatin1String("zone_id")).toString(),
                 m_buildingId.toString(QUuid::WithoutBraces));
        // Presence is compared as well as content: with nobody signed in the fields must be
        // absent, not sent empty.
        QCOMPARE(params.contains(QLatin1String("vezudede_id")), signedIn);
        QCOMPARE(params.contains(QLatin1String("vezudede_fio")), signedIn);
        if (signedIn) {
            QCOMPARE(params.value(QLatin1String("vezudede_id")).toString(),
                     m_fixture.guard(1).value(QLatin1String("client_id")).toString());
            QCOMPARE(params.value(QLatin1String("vezudede_fio")).toString(), QStringLiteral("Смирнов А.П."));
        }
        QCOMPARE(params.contains(QLatin1String("service_id")), withSettings);
        if (withSettings)
            QCOMPARE(params.value(QLatin1String("service_id")).toString(),
                     m_fixture.demo().value(QLatin1String("service_id")).toString());
    }

    // Reason 999 is unknown to the server. Its refusal is logged as critical and shown to the
    // scene in the same words.
    void evacuationErrorIsShown()
    {
        m_app->setCurrentBuildingId(m_buildingId);
        QSignalSpy errors(m_app.get(), &VaroQmlApp::error);
        const QString expected =
            QStringLiteral("Ошибка эвакуации: Unknown evacuation type (Неизвестная причина эвакуации (999))");
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(expected));
        m_app->clearClientInBuilding(999);
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), expected);
    }

    // The first request is refused by the server, but a second has taken its place before the
    // refusal arrives, so the guard sees no error for it.
    void onlyTheLatestEvacuationIsReported()
    {
        m_app->setCurrentBuildingId(m_buildingId);
        QSignalSpy errors(m_app.get(), &VaroQmlApp::error);
        ReplyWatcher replies;
        m_app->clearClientInBuilding(999);
        const QUuid first = m_app->evacuationRequestId();
        m_app->clearClientInBuilding(1);
        const QUuid second = m_app->evacuationRequestId();
        QVERIFY(first != second);
        // Both replies are awaited before the errors are counted; otherwise zero could simply mean
        // that the refusal had not come yet.
        QVERIFY(replies.waitFor(first));
        QVERIFY(replies.waitFor(second));
        QCOMPARE(errors.count(), 0);
    }

    // The evacuation goes out and no answer comes back: the server's own record of the building's last
    // evacuation says what became of it, and nothing is sent again.
    void unansweredEvacuation_data()
    {
        QTest::addColumn<AppServerProcess::Fault>("fault");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("statisticFails");
        QTest::addColumn<QString>("error");

        const QString notRecorded =
            QStringLiteral("Сервер приложений не ответил вовремя, и эвакуация не записана.\nПовторите её.");
        const QString unknown = QStringLiteral(
            "Сервер приложений не ответил вовремя, и узнать, записана ли эвакуация, не удалось.\n"
            "Прежде чем повторять, посмотрите время последней эвакуации на панели статистики.");
        QTest::newRow("recorded, answer lost") << AppServerProcess::Fault::Silent << 3 << false << QString();
        QTest::newRow("recorded, link dropped")
            << AppServerProcess::Fault::Disconnect << 3 << false << QString();
        QTest::newRow("refused, answer lost")
            << AppServerProcess::Fault::Silent << 999 << false << notRecorded;
        QTest::newRow("recorded, record unreadable")
            << AppServerProcess::Fault::Silent << 3 << true << unknown;
    }

    // After the time-out or the dropped link the application reads the last evacuation from the
    // server and reports one of three outcomes: recorded, not recorded, or unknown.
    void unansweredEvacuation()
    {
        QFETCH(AppServerProcess::Fault, fault);
        QFETCH(int, reason);
        QFETCH(bool, statisticFails);
        QFETCH(QString, error);

        // The time-out is what ends a silent request, so it is shortened to keep the waits below
        // within reach.
        VaroWebSocketConnection::globalInstance()->setRequestTimeout(testTimeout(1000));
        m_app->setCurrentBuildingId(m_buildingId);
        const int calls = evacuationCalls();
        const int recordsBefore = evacuationRecords();
        QSignalSpy errors(m_app.get(), &VaroQmlApp::error);
        QSignalSpy recorded(m_app.get(), &VezudedeQmlApp::evacuationRecorded);
        QVERIFY(m_fixture.server().setFault(fault, 1, AppServerProcess::Channel::WebSocket));
        if (!error.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, qPrintable(error));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^evacuation without an answer")));

        m_app->clearClientInBuilding(reason);
        // The server must have counted the evacuation before a further fault is set, so the first
        // fault has met the request it was meant for.
        QTRY_COMPARE_WITH_TIMEOUT(evacuationCalls(), calls + 1, testTimeout(5000));
        if (statisticFails) {
            // The record of the last evacuation is read over HTTP. Failing that read leaves the
            // outcome unknown, although the evacuation was stored.
            QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Error, 1,
                                                AppServerProcess::Channel::Http));
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("^the last evacuation could not be read")));
        }
        if (error.isEmpty()) {
            // It may have come while the server's count was polled above.
            QTRY_COMPARE_WITH_TIMEOUT(recorded.count(), 1, testTimeout(10000));
            QCOMPARE(errors.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, testTimeout(10000));
            QCOMPARE(errors.at(0).at(0).toString(), error);
            QCOMPARE(recorded.count(), 0);
        }
        // A lost answer does not undo the evacuation: reason 3 leaves one more record, while the
        // refused 999 leaves none.
        QCOMPARE(evacuationRecords(), recordsBefore + (reason == 999 ? 0 : 1));
        // Nothing went out again: a later request of the same connection is answered after it.
        QVERIFY(m_fixture.server().resume());
        // In the row with the dropped link the barrier needs the connection back first.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->isServerConnected(), testTimeout(10000));
        QVERIFY(m_fixture.barrier());
        QCOMPARE(evacuationCalls(), calls + 1);
    }

    // Without a building there is nothing to evacuate: no request id is created and the server
    // receives no call.
    void noBuildingNoEvacuation()
    {
        const int calls = evacuationCalls();
        m_app->setCurrentBuildingId(QUuid());
        m_app->clearClientInBuilding(1);
        QVERIFY(m_app->evacuationRequestId().isNull());
        QVERIFY(m_fixture.barrier());
        QCOMPARE(evacuationCalls(), calls);
    }

    // The timer repeats by itself, and a new period takes effect with the next activity. Setting
    // the same period twice is announced once.
    void defaultPage()
    {
        QSignalSpy timeouts(m_app.get(), &VezudedeQmlApp::defaultPageTimeout);
        QCOMPARE(m_app->defaultPageTimerInterval(), 1000);
        QVERIFY(timeouts.wait(2500));

        QSignalSpy changed(m_app.get(), &VezudedeQmlApp::maxDefaultPageTimeoutMsChanged);
        m_app->setMaxDefaultPageTimeoutMs(400);
        m_app->setMaxDefaultPageTimeoutMs(400);
        QCOMPARE(changed.count(), 1);
        // The running timer keeps its period until the next activity.
        QCOMPARE(m_app->defaultPageTimerInterval(), 1000);
        m_app->updateSessionTime();
        QCOMPARE(m_app->defaultPageTimerInterval(), 400);
        timeouts.clear();
        QVERIFY(timeouts.wait(2000));
        // A second time-out without activity in between shows that the timer goes on after it has
        // fired.
        QVERIFY(timeouts.wait(2000));
    }

private:
    // Counts the requests that reached the server, refused ones included, which is what reveals an
    // evacuation sent twice.
    int evacuationCalls()
    {
        return m_fixture.server()
            .control(QStringLiteral("/control/evacuations"), {}, false)
            .value(QLatin1String("calls"))
            .toInt();
    }

    // Counts the evacuations the server has stored. A refused request raises the call count but
    // not this one.
    int evacuationRecords()
    {
        return m_fixture.server()
            .control(QStringLiteral("/control/evacuations"), {}, false)
            .value(QLatin1String("evacuations"))
            .toArray()
            .size();
    }

    WorkstationFixture m_fixture;
    int m_requestTimeout = 0;
    std::unique_ptr<VezudedeQmlApp> m_app;
    QUuid m_hallId;
    QUuid m_buildingId;
};

QTEST_MAIN(TestWorkstationApp)
#include "tst_workstationapp.moc"

// A guest group let in and out through the stand-in server: the turnstile's count rising through
// "check_point_journal_changed", entry and exit ended by the server's events 19 and 20, the refusals in their
// order, a loaded group's state by its last event, and the notifications that must change nothing.

#include "apihttpclient.h"
#include "apireplyreader.h"
#include "appserverprocess.h"
#include "guestgroupobject.h"
#include "jsonrpcrequest.h"
#include "testtimeout.h"
#include "varobaseapiobject.h"
#include "varowebsocketconnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using GroupState = GuestGroupObject::GuestGroupState;

// Runs GuestGroupObject instances against an application server process started once for all
// tests, and checks steps both by the object's state and signals and by the record the server
// returns over HTTP. Ids read from the server's demo data are kept in members, and fill() puts
// them into each group a test prepares. Journal notifications arrive over one process-wide
// WebSocket connection, so its subscription must stand before a group starts. Tests that need
// exact counts switch the automatic turnstile off and send passages or notifications themselves.
// The server keeps its groups and call counters between tests, so totals are compared with a value
// taken earlier in the same test.
class TestGuestGroupObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_APPSERVER();
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QJsonObject demo = m_server.demo();
        m_buildingId = uuid(demo.value("building_id"));
        // A missing key gives an undefined JSON value, which ends as a null QUuid and not as a
        // crash.
        m_guardId = uuid(demo.value("guards").toArray().at(0).toObject().value("client_id"));
        m_checkPointId = uuid(demo.value("check_point_id_list").toArray().last());
        m_responsibleId = uuid(firstRow("/api/1.0/client_codifier/client_with_admin/").value("id"));
        m_purposeId = uuid(firstRow("/api/1.0/codifier/guest_visit_purpose_vezudede/").value("id"));
        // firstRow() returns an empty object for an empty list, so a codifier without rows shows
        // up here as a null id instead of as a puzzling refusal in a later test.
        QVERIFY(!m_responsibleId.isNull() && !m_purposeId.isNull());
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(m_server.httpUrl());

        // The group object's watcher shares the process's connection; it is subscribed before the first group
        // starts, so that the turnstile's first member is not missed while the subscription travels.
        VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
        connection->setUrl(m_server.wsUrl());
        connection->subscribeNotification({QStringLiteral("check_point_journal_changed")});
        // The instance belongs to the whole process, so it is started only if nothing has started
        // it yet; the address and the subscription are set before that.
        if (!connection->isRunning())
            connection->start();
        QTRY_VERIFY_WITH_TIMEOUT(connection->isConnected(), 10000);
        // Being connected describes the client's end only. The server is asked as well, because a
        // notification sent before it has registered the subscription would not reach this
        // process.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.hasSubscriber({QStringLiteral("check_point_journal_changed")}),
                                 10000);
        // Reached only when each check above has passed, since a failing QVERIFY or QTRY macro
        // returns from the function; init() relies on this.
        m_hasServer = true;
    }

    // Brings the shared server back to a known state before each test: slowServerIsWaitedFor()
    // ends with its Slow fault still set, several tests leave the turnstile on manual, and
    // silentStep() shortens the default timeout. A test that needs other settings makes them in
    // its own body, after this has run.
    void init()
    {
        if (!m_hasServer)
            QSKIP("build/bin/appserver is missing");
        QVERIFY(m_server.resume());
        turnstile(true, 150);
        VaroBaseApiObject::setDefaultTimeout(5000);
    }

    // The client's connection is stopped before the server, so that it does not lose its peer
    // while running. It is asked whether it runs because initTestCase() can return before starting
    // it.
    void cleanupTestCase()
    {
        VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
        if (connection->isRunning())
            connection->stop();
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(QUrl());
        m_server.stop();
    }

    void newGroupEntersAndLeaves()
    {
        // The people inside are measured relative to this number, as groups of other tests may be
        // in the building too. With 7 inside at the start, the test expects 10 after the entry and
        // 7 again after the exit.
        const int inside = groupsInside();
        GuestGroupObject group;
        fill(group, 3);
        QCOMPARE(group.stateText(), QStringLiteral("Новая группа гостей"));
        QSignalSpy saved(&group, &GuestGroupObject::saved);
        QList<int> counts;
        // The lambda reads the count at the moment of the signal, so the list holds the course of
        // the count and not just its end. It is connected before startEnter() so that the first
        // change is recorded.
        connect(&group, &GuestGroupObject::realCountChanged, this, [&] { counts.append(group.realCount()); });

        // True means that the request was accepted for sending, not that the entry has begun. The
        // answer needs the event loop, which does not run until the first QTRY macro below; this
        // is why the state can still be checked as GroupClear.
        QVERIFY(group.startEnter());
        // A new group gets its id and creation time with its first request.
        QVERIFY(!group.guestGroupId().isNull());
        QVERIFY(group.createdDateTime().isValid());
        const QUuid id = group.guestGroupId();
        QCOMPARE(group.groupState(), GuestGroupObject::GroupClear); // the answer moves it
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        QCOMPARE(group.groupState(), GuestGroupObject::GroupStartEnter);
        QCOMPARE(group.stateText(), QStringLiteral("Начат вход группы гостей на объект"));
        QVERIFY(group.isWatching());

        // The turnstile lets them in one by one and the server ends the entry with event 19.
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupEndEnter, 15000);
        QCOMPARE(group.realCount(), 3);
        // Sorted order is required, not one signal for each guest: 1 3 passes, 2 1 fails. The
        // final value is checked separately above.
        QVERIFY2(!counts.isEmpty() && std::is_sorted(counts.begin(), counts.end()), qPrintable(show(counts)));
        QCOMPARE(group.guestGroupId(), id);
        const QJsonObject stored = record(id);
        QCOMPARE(stored.value("check_point_event_type_id").toInt(), 19);
        QCOMPARE(stored.value("real_count").toInt(), 3);
        QCOMPARE(uuid(stored.value("vezudede_id")), m_guardId);
        QCOMPARE(uuid(stored.value("guest_visit_purpose_id")), m_purposeId);
        // Both times are compared as whole seconds since the epoch, so neither a different time
        // zone nor milliseconds missing from the text can make equal moments differ.
        QCOMPARE(
            QDateTime::fromString(stored.value("group_created").toString(), Qt::ISODate).toSecsSinceEpoch(),
            group.createdDateTime().toSecsSinceEpoch());
        // The statistics are a separate request from the group's record, so they are polled
        // instead of being read once.
        QTRY_COMPARE_WITH_TIMEOUT(groupsInside(), inside + 3, 5000);

        // Later the group is opened from the list to let it out.
        GuestGroupObject leaving;
        QSignalSpy leavingSaved(&leaving, &GuestGroupObject::saved);
        QVERIFY(leaving.loadData(id));
        QTRY_COMPARE_WITH_TIMEOUT(leavingSaved.count(), 1, 10000);
        // The stored last event is 19, yet a loaded group does not come back as GroupEndEnter, the
        // state of the object that watched the entry. It comes back as GroupRestartExit, from
        // which startExit() is accepted below.
        QCOMPARE(leaving.groupState(), GuestGroupObject::GroupRestartExit);
        QCOMPARE(leaving.guestCount(), 3);
        QCOMPARE(leaving.vezudedeId(), m_guardId);
        QCOMPARE(leaving.buildingId(), m_buildingId);
        QCOMPARE(leaving.responsibleId(), m_responsibleId);
        QVERIFY(leaving.enterEventTime().isValid());
        QVERIFY(!leaving.exitEventTime().isValid());
        QCOMPARE(leaving.checkPointId(), QUuid()); // not part of the answer: the dialog chooses the gate
        leaving.setCheckPointId(m_checkPointId);
        QList<int> exitCounts;
        connect(&leaving, &GuestGroupObject::realExitCountChanged, this,
                [&] { exitCounts.append(leaving.realExitCount()); });
        QVERIFY(leaving.startExit());
        QTRY_COMPARE_WITH_TIMEOUT(leaving.groupState(), GuestGroupObject::GroupStartExit, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(leaving.groupState(), GuestGroupObject::GroupEndExit, 15000);
        QCOMPARE(leaving.stateText(), QStringLiteral("Группа гостей вышла"));
        QCOMPARE(leaving.realExitCount(), 3);
        QVERIFY2(std::is_sorted(exitCounts.begin(), exitCounts.end()), qPrintable(show(exitCounts)));
        QCOMPARE(record(id).value("check_point_event_type_id").toInt(), 20);
        QTRY_COMPARE_WITH_TIMEOUT(groupsInside(), inside, 5000);
        // The entering object heard the exit's end too: event 20 ends in any state.
        QTRY_COMPARE(group.groupState(), GuestGroupObject::GroupEndExit);
    }

    // Takes one object through all four steps by hand. With the automatic turnstile off, the group
    // of 5 does not fill up by itself, so the ends seen here come from stopEnter() and stopExit()
    // and not from a full count.
    void guardEndsTheEntryAndExit()
    {
        turnstile(false);
        GuestGroupObject group;
        fill(group, 5);
        QSignalSpy saved(&group, &GuestGroupObject::saved);
        // The state may be heard from the journal before the server's answer comes; each step waits for its
        // answer, since a new request makes the answer still under way stale.
        QVERIFY(group.startEnter());
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupStartEnter, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        const QUuid id = group.guestGroupId();
        // One member is let through by hand. The count stands at 1 of 5, so the entry is still
        // open when the guard ends it.
        QVERIFY(!m_server.passage({{"guest_group_id", id.toString(QUuid::WithoutBraces)}}).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(group.realCount(), 1, 10000);
        QVERIFY(group.stopEnter());
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupEndEnter, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 2, 10000);
        QCOMPARE(record(id).value("check_point_event_type_id").toInt(), 19);
        // The same group is let out after the dialog wrote it as filled.
        group.setGroupState(GuestGroupObject::GroupFill);
        // GroupFill is accepted by startExit() just as GroupRestartExit is for a loaded group; the
        // id from the entry is still in the object, so the server continues the same group.
        QVERIFY(group.startExit());
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupStartExit, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 3, 10000);
        QVERIFY(group.stopExit());
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupEndExit, 10000);
        QCOMPARE(record(id).value("check_point_event_type_id").toInt(), 20);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 4, 10000);
        // Four steps gave four answers. The first argument of saved tells success and the second
        // carries the text, which is printed if a step failed.
        for (const QList<QVariant>& answer : std::as_const(saved))
            QVERIFY2(answer.at(0).toBool(), qPrintable(answer.at(1).toString()));
    }

    // Many rows break two conditions at once, and the expected text names the one that must be
    // tested first. Read together, the rows fix the order for startEnter(): guard, checkpoint,
    // building, purpose, state, responsible, number of guests. Moving a check inside the object
    // changes the text of a row even though the operation is still refused.
    void refusalsInTheirOrder_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("omit");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("guests");
        QTest::addColumn<QString>("text");

        const int clear = GuestGroupObject::GroupClear;
        const int fillState = GuestGroupObject::GroupFill;
        QTest::newRow("enter: no guard") << "startEnter"
                                         << "guard,checkpoint" << clear << 0 << "Не указан сотрудник охраны";
        QTest::newRow("enter: no checkpoint")
            << "startEnter"
            << "checkpoint,building" << clear << 0 << "Не указана проходная";
        QTest::newRow("enter: no building") << "startEnter"
                                            << "building,purpose" << clear << 0 << "Не указано здание";
        QTest::newRow("enter: no purpose")
            << "startEnter"
            << "purpose,responsible" << clear << 0 << "Не указана цель визита группы";
        // The responsible is left out as well, so this row proves that the state is tested before
        // the responsible; the next row, with 0 guests, proves that the responsible comes before
        // the number.
        QTest::newRow("enter: not a new group") << "startEnter"
                                                << "responsible" << int(GuestGroupObject::GroupEndEnter) << 0
                                                << "Начать вход можно только в новой группе!";
        QTest::newRow("enter: no responsible")
            << "startEnter"
            << "responsible" << clear << 0 << "Не указана проходная или ответственный";
        // GroupRestartEnter passes the state check of startEnter(), so the refusal can only come
        // from the number of guests.
        QTest::newRow("enter: no guests")
            << "startEnter"
            << "" << int(GuestGroupObject::GroupRestartEnter) << 0 << "Не указано количество гостей";
        // GroupRestartEnter allows an entry to be started again but not ended: stopEnter() wants
        // one that this object has begun.
        QTest::newRow("stop entry before it started") << "stopEnter"
                                                      << "" << int(GuestGroupObject::GroupRestartEnter) << 3
                                                      << "Завершить вход можно только если он начался";
        // The state GroupClear would be refused too, so the text shows that the guard is tested
        // before the state.
        QTest::newRow("stop entry: no guard first") << "stopEnter"
                                                    << "guard" << clear << 3 << "Не указан сотрудник охраны";
        QTest::newRow("exit of a new group")
            << "startExit"
            << "" << clear << 3 << "Начать выход группы можно только если группа уже создана";
        // GroupFill satisfies the state check of startExit(), which leaves the missing responsible
        // as the reason, ahead of the 0 guests.
        QTest::newRow("exit: no responsible")
            << "startExit"
            << "responsible" << fillState << 0 << "Не указана проходная или ответственный";
        QTest::newRow("stop exit before it started")
            << "stopExit"
            << "" << fillState << 3 << "Завершить выход группы можно только группа начала выходить";
        QTest::newRow("load without an id") << "loadData"
                                            << "" << clear << 3 << "Не указан идентификатор группы клиентов";
    }

    void refusalsInTheirOrder()
    {
        QFETCH(QString, operation);
        QFETCH(QString, omit);
        QFETCH(int, state);
        QFETCH(int, guests);
        QFETCH(QString, text);

        GuestGroupObject group;
        // "guard,checkpoint" becomes two names to leave out; SkipEmptyParts turns an empty text
        // into an empty list, so nothing is left out.
        fill(group, guests, omit.split(',', Qt::SkipEmptyParts));
        group.setGroupState(GroupState(state));
        // The spies are made after the group is filled and its state set, so they count only what
        // the operation itself emits.
        QSignalSpy saved(&group, &GuestGroupObject::saved);
        QSignalSpy errors(&group, &GuestGroupObject::lastErrorChanged);
        bool sent = true;
        if (operation == "startEnter")
            sent = group.startEnter();
        else if (operation == "stopEnter")
            sent = group.stopEnter();
        else if (operation == "startExit")
            sent = group.startExit();
        else if (operation == "stopExit")
            sent = group.stopExit();
        else
            sent = group.loadData(QUuid());
        // These refusals are made inside the call, without the server: saved has been emitted by
        // the time the operation returns, so nothing is waited for.
        QVERIFY(!sent);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        QCOMPARE(saved.at(0).at(1).toString(), text);
        QCOMPARE(group.lastError(), text);
        QCOMPARE(errors.count(), 1);
        if (operation != "loadData")
            QCOMPARE(int(group.groupState()), state);
        // Refused operations send nothing, so a new group keeps no id.
        if (operation != "loadData")
            QCOMPARE(group.guestGroupId(), QUuid());

        // The same refusal again: reported again, lastError unchanged.
        if (operation == "startEnter") {
            QVERIFY(!group.startEnter());
            QCOMPARE(saved.count(), 2);
            // saved reports each attempt, lastErrorChanged only a change of the text. After two
            // equal refusals the counts are therefore 2 and 1.
            QCOMPARE(errors.count(), 1);
        }
    }

    // The refusal here comes from the server and not from the object's own checks. A second object
    // gets the id of a group that has already entered and a state that permits startEnter(), so
    // the request goes out and is turned down there.
    void serverRefusalKeepsTheState()
    {
        turnstile(false);
        GuestGroupObject group;
        fill(group, 2);
        QVERIFY(group.startEnter());
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupStartEnter, 10000);
        QVERIFY(group.stopEnter());
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupEndEnter, 10000);
        // A second dialog that still thinks the entry can go on.
        GuestGroupObject stale;
        fill(stale, 2);
        stale.setGuestGroupId(group.guestGroupId());
        stale.setGroupState(GuestGroupObject::GroupRestartEnter);
        QSignalSpy saved(&stale, &GuestGroupObject::saved);
        QVERIFY(stale.startEnter());
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Группа гостей уже вошла"));
        QCOMPARE(stale.lastError(), QStringLiteral("Группа гостей уже вошла"));
        QCOMPARE(stale.groupState(), GuestGroupObject::GroupRestartEnter);
        // A refused start must not leave the object listening to the journal, and its state stays
        // as it was set before the request.
        QVERIFY(!stale.isWatching());
    }

    // Each row adds one step to the row before it, and the last step decides the event: 17 for
    // entry begun, 19 for entry ended, 18 for exit begun, 20 for exit ended. The numbers do not
    // follow the order of the steps.
    void loadedGroupReturnsInTheStateOfItsLastEvent_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("state");
        QTest::newRow("entry begun") << QStringList{"start_enter"} << 17
                                     << int(GuestGroupObject::GroupRestartEnter);
        QTest::newRow("inside") << QStringList{"start_enter", "stop_enter"} << 19
                                << int(GuestGroupObject::GroupRestartExit);
        // The same state as in the row above: a group whose exit was begun but not ended is
        // offered for exit again, like one that has not started leaving.
        QTest::newRow("exit begun") << QStringList{"start_enter", "stop_enter", "start_exit"} << 18
                                    << int(GuestGroupObject::GroupRestartExit);
        QTest::newRow("gone") << QStringList{"start_enter", "stop_enter", "start_exit", "stop_exit"} << 20
                              << int(GuestGroupObject::GroupEndExit);
    }

    // The stored group is made by direct JSON-RPC calls and not by a GuestGroupObject, so what the
    // loaded object knows can only come from the server's answer.
    void loadedGroupReturnsInTheStateOfItsLastEvent()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, event);
        QFETCH(int, state);
        turnstile(false);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const QString& step : std::as_const(steps)) {
            const QJsonObject params{
                {"id", id},
                {"check_point_id", m_checkPointId.toString(QUuid::WithoutBraces)},
                {"client_responsible_group_id", m_responsibleId.toString(QUuid::WithoutBraces)},
                {"guest_visit_purpose_id", m_purposeId.toString(QUuid::WithoutBraces)},
                {"vezudede_id", m_guardId.toString(QUuid::WithoutBraces)},
                {"guest_count", 4}};
            // The step completes the method's name, so "start_enter" calls
            // start_enter_guest_group. call() returns an empty object on an error, which stops the
            // test at the step that failed.
            QVERIFY2(!call(step + "_guest_group", params).isEmpty(), qPrintable(step));
        }
        QCOMPARE(record(QUuid::fromString(id)).value("check_point_event_type_id").toInt(), event);

        GuestGroupObject group;
        // Fills the object with values that loading must replace: 9 guests become 0 as soon as
        // loadData() is called, and 4 when the answer arrives.
        fill(group, 9);
        QSignalSpy saved(&group, &GuestGroupObject::saved);
        QVERIFY(group.loadData(QUuid::fromString(id)));
        // loadData starts from a clear object: the guard and building come from the stored group.
        QCOMPARE(group.vezudedeId(), QUuid());
        QCOMPARE(group.guestCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        QCOMPARE(int(group.groupState()), state);
        QCOMPARE(group.guestGroupId(), QUuid::fromString(id));
        QCOMPARE(group.guestCount(), 4);
        QCOMPARE(group.vezudedeId(), m_guardId);
        QCOMPARE(group.guestVisitPurposeId(), m_purposeId);
        // The exit time is present from the start of the exit, not only from its end, so both 18
        // and 20 have one.
        QCOMPARE(group.exitEventTime().isValid(), event == 18 || event == 20);
        // Loading alone does not make the object follow the journal.
        QVERIFY(!group.isWatching());
    }

    // A fresh random id is not null, so it passes the check that refuses an empty one: loadData()
    // returns true, and the failure arrives later through saved.
    void loadOfAnUnknownGroupFails()
    {
        GuestGroupObject group;
        QSignalSpy saved(&group, &GuestGroupObject::saved);
        QVERIFY(group.loadData(QUuid::createUuid()));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Группа гостей не найдена"));
        QCOMPARE(group.groupState(), GuestGroupObject::GroupClear);
    }

    void otherGroupsAndLowerCountsChangeNothing()
    {
        turnstile(false);
        GuestGroupObject group;
        fill(group, 10);
        QVERIFY(group.startEnter());
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupStartEnter, 10000);
        const QString id = group.guestGroupId().toString(QUuid::WithoutBraces);
        // Sets the starting point: the count goes to 4, while event 1 leaves the state alone. The
        // spies below are made only after this has arrived, so they see just what follows.
        QVERIFY(notify(
            {{"guest_group_id", id}, {"guest_group_real_count", 4}, {"check_point_event_type_id", 1}}));
        QTRY_COMPARE_WITH_TIMEOUT(group.realCount(), 4, 10000);

        QSignalSpy states(&group, &GuestGroupObject::groupStateChanged);
        QSignalSpy counts(&group, &GuestGroupObject::realCountChanged);
        const QString other = QUuid::createUuid().toString();
        // An ending event and a higher count, but for another group: neither may be taken over.
        QVERIFY(notify(
            {{"guest_group_id", other}, {"guest_group_real_count", 9}, {"check_point_event_type_id", 19}}));
        // The real count only rises, so 3 after 4 is ignored; the equal 4 in the next notification
        // must not emit a change either.
        QVERIFY(notify({{"guest_group_id", id}, {"guest_group_real_count", 3}}));
        QVERIFY(notify({{"guest_group_id", id}, {"guest_group_real_count", 4}}));
        // Without a group id, or with a null one as in the next notification, an event must not be
        // taken for this group's, even if it would end the entry or the exit.
        QVERIFY(notify({{"guest_group_real_count", 8}, {"check_point_event_type_id", 19}}));
        QVERIFY(notify({{"guest_group_id", QJsonValue()}, {"check_point_event_type_id", 20}}));
        // Notifications arrive in order: once this one is seen, the ones before it have been handled.
        QVERIFY(notify({{"guest_group_id", id}, {"guest_group_real_count", 5}}));
        QTRY_COMPARE_WITH_TIMEOUT(group.realCount(), 5, 10000);
        // The single change is the step from 4 to 5, which proves that none of the five
        // notifications before it was counted.
        QCOMPARE(counts.count(), 1);
        QCOMPARE(states.count(), 0);
        QCOMPARE(group.groupState(), GuestGroupObject::GroupStartEnter);

        // Ended: counts are no longer taken, but event 20 still ends the group.
        QVERIFY(notify({{"guest_group_id", id}, {"check_point_event_type_id", 19}}));
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupEndEnter, 10000);
        // The order does the waiting here as well: once event 20 has been handled, the count of 9
        // sent before it has been passed over, and the real count is still 5.
        QVERIFY(notify({{"guest_group_id", id}, {"guest_group_real_count", 9}}));
        QVERIFY(notify({{"guest_group_id", id}, {"check_point_event_type_id", 20}}));
        QTRY_COMPARE_WITH_TIMEOUT(group.groupState(), GuestGroupObject::GroupEndExit, 10000);
        QCOMPARE(group.realCount(), 5);
        QCOMPARE(group.realExitCount(), 0);
    }

    // A slow server within the bounds: entry and exit report the server's answers, no second step starts
    // while one is out, and the server receives each step once.
    void slowServerIsWaitedFor()
    {
        turnstile(false);
        // The limit of 5000 lies well above the delay of 1500 set in the next line, so each answer
        // is late but still arrives in time and no step counts as unanswered.
        ApiHttpClient::setWriteTimeout(testTimeout(5000));
        QVERIFY(m_server.setFault(AppServerProcess::Fault::Slow, 0, AppServerProcess::Channel::Http, 1500));
        const QJsonObject before = callCounts();
        GuestGroupObject group;
        fill(group, 2);
        QSignalSpy saved(&group, &GuestGroupObject::saved);
        QVERIFY(group.startEnter());
        QVERIFY(group.isBusy());
        QVERIFY(!group.waitText().isEmpty());
        // Refused by the object while its first request is out; the call counts at the end show
        // that this second start did not reach the server.
        QVERIFY(!group.startEnter());
        QCOMPARE(group.lastError(),
                 QStringLiteral("Дождитесь ответа сервера приложений на предыдущий шаг группы"));
        // QSignalSpy::wait() returns only for a signal emitted after it is called, so nothing
        // recorded earlier can pass for the server's answer. last() then reads the newest entry,
        // whatever its position.
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.last().at(0).toBool(), true);
        QCOMPARE(group.groupState(), GuestGroupObject::GroupStartEnter);
        QVERIFY(group.stopEnter());
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.last().at(0).toBool(), true);
        QCOMPARE(group.groupState(), GuestGroupObject::GroupEndEnter);
        group.setGroupState(GuestGroupObject::GroupFill);
        QVERIFY(group.startExit());
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(group.groupState(), GuestGroupObject::GroupStartExit);
        QVERIFY(group.stopExit());
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.last().at(0).toBool(), true);
        QCOMPARE(group.groupState(), GuestGroupObject::GroupEndExit);
        QCOMPARE(record(group.guestGroupId()).value("check_point_event_type_id").toInt(), 20);
        // The record above was read after the last answer; every step was answered, so nothing else comes.
        const QJsonObject after = callCounts();
        // Exactly one more call of each method: the server has seen neither a repeated step nor
        // the start refused above.
        for (const char* method : {"start_enter_guest_group", "stop_enter_guest_group",
                                   "start_exit_guest_group", "stop_exit_guest_group"})
            QCOMPARE(after.value(method).toInt(), before.value(method).toInt() + 1);
    }

    // A step the server takes but never answers: the group record says what became of it, and only when
    // it cannot be read is the outcome unknown; the retry then reads first and does not start twice.
    void silentStep_data()
    {
        QTest::addColumn<int>("silentCount"); // 0: the record cannot be read either
        QTest::addColumn<bool>("isOk");
        QTest::addColumn<QString>("text");
        // One silent request uses up the fault on the step itself, so the read of the record that
        // follows is answered and shows the entry as started. Success then carries an empty text.
        QTest::newRow("the server started the entry") << 1 << true << QString();
        QTest::newRow("the server cannot tell")
            << 0 << false
            << "Сервер приложений не ответил вовремя, и узнать, выполнен ли шаг группы, не удалось.\nПрежде "
               "чем повторять, посмотрите состояние группы в списке групп гостей: повтор шага сначала "
               "спросит "
               "сервер о ней.";
    }

    void silentStep()
    {
        QFETCH(int, silentCount);
        QFETCH(bool, isOk);
        QFETCH(QString, text);
        turnstile(false);
        // The shorter timeout lets the object give up well within the wait of 10000 below, even in
        // the second row, where the step and the reading of the record both go unanswered: 1500
        // twice makes 3000.
        VaroBaseApiObject::setDefaultTimeout(testTimeout(1500));
        const int starts = callCounts().value("start_enter_guest_group").toInt();
        QVERIFY(
            m_server.setFault(AppServerProcess::Fault::Silent, silentCount, AppServerProcess::Channel::Http));
        GuestGroupObject group;
        fill(group, 2);
        QSignalSpy saved(&group, &GuestGroupObject::saved);
        QVERIFY(group.startEnter());
        QVERIFY(saved.wait(testTimeout(10000)));
        // The unanswered step and the reading of the record that follows are reported as one
        // outcome, with a single saved signal.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), isOk);
        QCOMPARE(saved.at(0).at(1).toString(), text);
        QCOMPARE(group.groupState(), isOk ? GuestGroupObject::GroupStartEnter : GuestGroupObject::GroupClear);
        // Ends the silence before the retry, which needs an answer when it reads the record.
        QVERIFY(m_server.resume());
        // Holds for both rows: the server did carry out the start, although its answer never came.
        // For the second row this is the situation in which a blind repeat would start the entry
        // twice.
        QCOMPARE(callCounts().value("start_enter_guest_group").toInt(), starts + 1);
        if (isOk)
            return;
        // The retry: the record first; the entry the server did start is found, and not started again.
        QVERIFY(group.startEnter());
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.last().at(0).toBool(), true);
        QCOMPARE(group.groupState(), GuestGroupObject::GroupStartEnter);
        // Still one start in total, although startEnter() was called twice and succeeded the
        // second time.
        QCOMPARE(callCounts().value("start_enter_guest_group").toInt(), starts + 1);
    }

private:
    // A missing value or one that is not a string becomes an empty text and so a null QUuid, which
    // then fails the caller's comparison or null check.
    static QUuid uuid(const QJsonValue& value) { return QUuid::fromString(value.toString()); }

    static QString show(const QList<int>& values)
    {
        QStringList texts;
        for (int value : values)
            texts.append(QString::number(value));
        return texts.join(' ');
    }

    // An omitted field is set to a null id and not skipped, so the result does not depend on what
    // the group held before. The state and the group's id are not touched; tests that need them
    // set them separately.
    void fill(GuestGroupObject& group, int guests, const QStringList& omit = {})
    {
        group.setVezudedeId(omit.contains("guard") ? QUuid() : m_guardId);
        group.setBuildingId(omit.contains("building") ? QUuid() : m_buildingId);
        group.setCheckPointId(omit.contains("checkpoint") ? QUuid() : m_checkPointId);
        group.setGuestVisitPurposeId(omit.contains("purpose") ? QUuid() : m_purposeId);
        group.setResponsibleId(omit.contains("responsible") ? QUuid() : m_responsibleId);
        group.setGuestCount(guests);
    }

    // For codifier lists where any entry will do. An empty or unexpected payload gives an empty
    // object, not an error.
    QJsonObject firstRow(const QString& path)
    {
        const AppServerProcess::HttpReply reply = m_server.http("GET", path);
        return ApiReplyReader::fromBody(reply.body).payload().toArray().first().toObject();
    }

    // Reads what the server has stored, independently of any GuestGroupObject, so that a state the
    // object merely assumes cannot pass a test.
    QJsonObject record(const QUuid& id)
    {
        const AppServerProcess::HttpReply reply =
            m_server.http("GET", "/api/1.0/guest_group/?id=" + id.toString(QUuid::WithoutBraces));
        return ApiReplyReader::fromBody(reply.body).payload().toObject();
    }

    // The method is named both in the path and in the body. The fixed request id is enough because
    // each call gets its own HTTP reply. An error reply gives an empty object, which callers test
    // with isEmpty().
    QJsonObject call(const QString& method, const QJsonObject& params)
    {
        const QJsonObject request{{"jsonrpc", "2.0"}, {"id", "1"}, {"method", method}, {"params", params}};
        const AppServerProcess::HttpReply reply = m_server.http(
            "POST", "/api/1.0/" + method + "/", QJsonDocument(request).toJson(QJsonDocument::Compact));
        const ApiReplyReader reader = ApiReplyReader::fromBody(reply.body);
        return reader.isError() ? QJsonObject() : reader.payload().toObject();
    }

    // A result of zero counts as failure, so the caller's QVERIFY stops the test at the
    // notification instead of leaving it to wait for a change that cannot come.
    bool notify(const QJsonObject& data)
    {
        return m_server.notify(QStringLiteral("check_point_journal_changed"), data) > 0;
    }

    // How often each group method reached the server.
    QJsonObject callCounts()
    {
        // The same control path as turnstile(), but with no settings in it. A method absent from
        // the answer reads as 0 through toInt(), which suits the comparisons of before and after.
        return m_server.control("/control/group_turnstile", {}).value("calls").toObject();
    }

    // The setting lives in the server and applies until the next call, so a test that needs a
    // manual turnstile must switch it off before it starts a group.
    void turnstile(bool automatic, int intervalMs = 150)
    {
        m_server.control("/control/group_turnstile", {{"automatic", automatic}, {"interval_ms", intervalMs}});
    }

    // Members of guest groups inside the demo building, as the statistics count them.
    int groupsInside()
    {
        const AppServerProcess::HttpReply reply =
            m_server.http("GET", "/api/1.0/statistic/group_client_in_building/");
        // The statistics may have several rows, and their numbers are added: rows of 2 and 3 give
        // 5, an empty list gives 0.
        int count = 0;
        for (const QJsonValue& row : ApiReplyReader::fromBody(reply.body).payload().toArray())
            count += row.toObject().value("cnt_client").toInt();
        return count;
    }

    AppServerProcess m_server;
    QUuid m_buildingId;
    QUuid m_guardId;
    QUuid m_checkPointId;
    QUuid m_responsibleId;
    QUuid m_purposeId;
    bool m_hasServer = false;
};

// The generated main creates the application object that the signals, timers and sockets need. The
// moc file is included below because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(TestGuestGroupObject)
#include "tst_guestgroupobject.moc"

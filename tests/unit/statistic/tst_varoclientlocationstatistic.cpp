/*
 * Drives a VaroClientLocationStatistic against a server process and checks both the counts it ends
 * up with and the requests it sent to get them. A test prepares answers or a fault through control
 * calls, then sets the zone list, calls refresh() or has a notification sent, waits until the
 * object is idle and reads its properties and the server's list of requests. The server and the
 * WebSocket connection are shared: initTestCase() must have started both, and init() resets the
 * server's statistic state before each test.
 */
#include "appserverprocess.h"
#include "jsonrpcrequest.h"
#include "varoclientlocationstatistic.h"
#include "varowebsocketconnection.h"

#include <QJsonArray>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {
// These names serve twice: as the "path" under which readers() stores rows in the server, and as
// the entries that sequence() returns.
const QString clientType = QStringLiteral("client_type");
const QString inBuilding = QStringLiteral("client_in_building");
const QString groups = QStringLiteral("group_client_in_building");
const QString temporaryCards = QStringLiteral("temporary_card_in_building");
const QString lastEvacuation = QStringLiteral("last_evacuation");
// The order in which a full refresh asks.
const QStringList fullRefresh = {clientType, groups, temporaryCards, inBuilding, lastEvacuation};

// Fixed ids keep the rows readable in a failure. The tables put zone1 and zone2 in the object's
// zone list and leave zoneOut outside it.
const QUuid zone1 = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid zone2 = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));
const QUuid zoneOut = QUuid::fromString(QStringLiteral("33333333-3333-4333-8333-333333333333"));
const QUuid building = QUuid::fromString(QStringLiteral("44444444-4444-4444-8444-444444444444"));
const QUuid otherBuilding = QUuid::fromString(QStringLiteral("55555555-5555-4555-8555-555555555555"));

// The JSON rows carry ids without braces, while QUuid::toString() adds them by default.
QString text(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QJsonObject typeRow(int type, const QJsonValue& active, int count)
{
    return {{"client_type_id", type}, {"is_active", active}, {"cnt_client", count}};
}

// The zone is a string and not a QUuid, so that a row can also carry text that is no id.
QJsonObject zoneRow(int type, const QString& zone, int count)
{
    return {{"client_type_id", type}, {"visit_zone_id", zone}, {"cnt_client", count}};
}

// The three counts sit one level down, in "addition_data", while zone and date are fields of the
// row itself.
QJsonObject evacuationRow(const QUuid& zone, const QString& date, int clients, int groupCount,
                          int groupClients)
{
    return {{"zone_id", text(zone)},
            {"event_date", date},
            {"addition_data", QJsonObject{{"last_client_count", clients},
                                          {"last_groups_count", groupCount},
                                          {"last_groups_client_count", groupClients}}}};
}

// One notification as the tables hold it: notifications() takes it apart again for notify(), and
// the burst request sends a list of them as it is.
QJsonObject note(const QString& name, const QJsonObject& data)
{
    return {{"name", name}, {"data", data}};
}

// A journal row for event type 1 with a random id of its own. Confirmed, identity type 1 and a
// real client is the combination that marks the temporary cards as pending; the rows of
// notifications_data() change one of these at a time.
QJsonObject cardPassage(bool confirmed, int identity, const QJsonValue& client)
{
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"check_point_event_type_id", 1},
            {"identity_type_id", identity},
            {"is_confirmed", confirmed},
            {"client_id", client}};
}

QVariantList ints(std::initializer_list<int> values)
{
    QVariantList list;
    for (int value : values)
        list.append(value);
    return list;
}

// Both halves are needed: after a failed request nothing is under way, yet the statistic still
// waits to be asked for again.
bool isIdle(const VaroClientLocationStatistic& statistic)
{
    return !statistic.isRequestActive() && !statistic.isNeedSendUpdate();
}
} // namespace

// The occupancy statistics object against the stand-in server: what each reader makes of the rows, the order
// and the one-at-a-time rule of its requests, the notification table, and the retry of a failed request.
class TestVaroClientLocationStatistic : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void readers_data();
    void readers();
    void zoneChangeRefreshesAllBuildingChangeNothing();
    void refreshWhileRequestActive();
    void notifications_data();
    void notifications();
    void failedRequestRetriedByTimer();
    void storeChangesReachCounts();
    void streamCoalescedQuietAskedAtOnce();

private:
    // With an empty body the last argument of control() is false and the call just reads the
    // state; with a body it changes it.
    QJsonObject statisticControl(const QJsonObject& body = {});
    QStringList sequence();
    QList<QUuid> demoZones() const;

    AppServerProcess m_server;
    QJsonObject m_demo;
    // Set at the end of the server's start-up checks; while it is false, init() skips each test.
    bool m_hasServer = false;
};

void TestVaroClientLocationStatistic::initTestCase()
{
    VARO_REQUIRE_APPSERVER();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_demo = m_server.demo();
    QVERIFY(!m_demo.isEmpty());
    m_hasServer = true;
    // Requests take their address from this global setting, so it has to be in place before a
    // statistics object sends its first one.
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(m_server.httpUrl());

    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    // The connection is one global instance, so it is started here once and stopped in
    // cleanupTestCase().
    connection->setUrl(m_server.wsUrl());
    if (!connection->isRunning())
        connection->start();
    // The object subscribes when it is created; notifications reach it once the server has the names.
    VaroClientLocationStatistic subscriber;
    // Until the server knows these names, a notification sent by a test could go to nobody. The
    // wait ends as soon as both are there, or fails after 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_server.hasSubscriber({QStringLiteral("guest_groups_removed"), QStringLiteral("client_changed")}),
        10000);
}

void TestVaroClientLocationStatistic::init()
{
    if (!m_hasServer)
        QSKIP("build/bin/appserver is missing");
    // Undoes a pause a previous test may have left.
    m_server.resume();
    // Starts the request list at zero, so that a test can compare sequence() with an exact list.
    // An empty reply counts as a failed control call.
    QVERIFY2(!statisticControl({{"clear", true}, {"reset_counts", true}}).isEmpty(),
             qPrintable(m_server.errorString()));
    VaroBaseApiObject::setDefaultTimeout(5000);
}

void TestVaroClientLocationStatistic::cleanupTestCase()
{
    // The client side is stopped before the server goes away.
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    if (connection->isRunning())
        connection->stop();
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(QUrl());
    m_server.stop();
}

QJsonObject TestVaroClientLocationStatistic::statisticControl(const QJsonObject& body)
{
    return m_server.control(QStringLiteral("/control/statistic"), body, !body.isEmpty());
}

// The statistics asked for since the last reset, in the order in which the server lists them, with
// repeats. A failed control call also gives an empty list.
QStringList TestVaroClientLocationStatistic::sequence()
{
    QStringList names;
    for (const QJsonValue& name : statisticControl().value(QLatin1String("sequence")).toArray())
        names.append(name.toString());
    return names;
}

QList<QUuid> TestVaroClientLocationStatistic::demoZones() const
{
    QList<QUuid> zones;
    for (const QJsonValue& zone : m_demo.value(QLatin1String("statistic_zone_id_list")).toArray())
        zones.append(QUuid::fromString(zone.toString()));
    return zones;
}

void TestVaroClientLocationStatistic::readers_data()
{
    QTest::addColumn<QJsonObject>("answers"); // statistic name -> rows; the others answer no rows
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QList<QUuid>>("zones");
    QTest::addColumn<QVariantMap>("expected");

    // Staff (type 7) is 5 + 3 = 8 from two rows, yet the type is listed once. Of the students
    // (type 8) the 10 active ones count and the 4 inactive ones do not. Type 0 and the types with
    // a count of 0 or -1 are left out of the lists, and type 33 is listed among the types but not
    // among the others.
    const QJsonArray clientTypes{typeRow(7, 1, 5),  typeRow(7, 1, 3),  typeRow(8, 1, 10),
                                 typeRow(8, 0, 4),  typeRow(11, 1, 2), typeRow(0, 1, 9),
                                 typeRow(12, 1, 0), typeRow(33, 1, 6), typeRow(13, 1, -1)};
    QTest::newRow("client counts: duplicate, inactive, type 0 and empty rows")
        << QJsonObject{{clientType, clientTypes}} << "result" << QList<QUuid>{zone1}
        << QVariantMap{{"allStuffCount", 8},
                       {"allStudentCount", 10},
                       {"allClientTypeList", ints({7, 8, 11, 33})},
                       {"anotherClientTypeList", ints({11})}};

    // The rows for zoneOut and for "not an id" must add nothing. Type 12 appears in no client
    // count row, so its place in the type list comes from the zone rows.
    const QJsonObject inZones{
        {clientType, QJsonArray{typeRow(11, 1, 1)}},
        {inBuilding,
         QJsonArray{zoneRow(33, text(zone1), 2), zoneRow(7, text(zone1), 3), zoneRow(8, text(zone2), 4),
                    zoneRow(11, text(zone2), 1), zoneRow(8, text(zoneOut), 50), zoneRow(12, text(zone1), 5),
                    zoneRow(7, QStringLiteral("not an id"), 7)}},
        {groups, QJsonArray{QJsonObject{{"building_id", text(zone1)}, {"cnt_client", 5}},
                            QJsonObject{{"building_id", text(zoneOut)}, {"cnt_client", 7}}}}};
    // The total is 2 guests + 3 staff + 4 students + 1 of type 11 + 5 of type 12 + 5 in groups =
    // 20. Type 12 goes into the total but not into anotherCount. The type list keeps the order of
    // first appearance: 11 from the client counts, which are asked first, then 33, 7, 8 and 12.
    const QVariantMap inZonesExpected{{"allGuestCount", 2},
                                      {"stuffCount", 3},
                                      {"studentCount", 4},
                                      {"anotherCount", 1},
                                      {"guestGroupCount", 5},
                                      {"allClient", 20},
                                      {"allClientTypeList", ints({11, 33, 7, 8, 12})}};
    QTest::newRow("people in zones, result object")
        << inZones << "result" << QList<QUuid>{zone1, zone2} << inZonesExpected;
    // The same rows without an object around them must give the same counts.
    QTest::newRow("people in zones, bare array")
        << inZones << "bare" << QList<QUuid>{zone1, zone2} << inZonesExpected;

    // 2 + 1 = 3; the 9 cards outside the zones are not counted.
    QTest::newRow("temporary cards in and out of the zones")
        << QJsonObject{{temporaryCards,
                        QJsonArray{QJsonObject{{"visit_zone_id", text(zone1)}, {"cnt_client", 2}},
                                   QJsonObject{{"visit_zone_id", text(zone2)}, {"cnt_client", 1}},
                                   QJsonObject{{"visit_zone_id", text(zoneOut)}, {"cnt_client", 9}}}}}
        << "bare" << QList<QUuid>{zone1, zone2} << QVariantMap{{"tempGuestCardsCount", 3}};

    // The other building's row comes first and has to be passed over; the January row of the right
    // building comes later and must not replace the March one. The count is 100 clients + 18 in
    // groups = 118, and 10:15 at +03:00 is 07:15 UTC.
    QTest::newRow("evacuation: the building's first row")
        << QJsonObject{{lastEvacuation,
                        QJsonArray{evacuationRow(otherBuilding, "2024-02-01T08:00:00+03:00", 5, 1, 2),
                                   evacuationRow(building, "2024-03-01T10:15:00+03:00", 100, 2, 18),
                                   evacuationRow(building, "2024-01-01T10:15:00+03:00", 1, 1, 1)}}}
        << "result" << QList<QUuid>{zone1}
        << QVariantMap{{"lastClearCount", 118},
                       {"lastGroupsCount", 2},
                       {"lastGroupsClientCount", 18},
                       {"lastClearTime", QDateTime(QDate(2024, 3, 1), QTime(7, 15), Qt::UTC)}};
    // With no matching row the old values have to be cleared. readers() sets a count of -1 and the
    // current time beforehand, so values left alone would fail here.
    QTest::newRow("evacuation: none for the building")
        << QJsonObject{{lastEvacuation,
                        QJsonArray{evacuationRow(otherBuilding, "2024-02-01T08:00:00+03:00", 5, 1, 2)}}}
        << "result" << QList<QUuid>{zone1}
        << QVariantMap{{"lastClearCount", 0},
                       {"lastGroupsCount", 0},
                       {"lastGroupsClientCount", 0},
                       {"lastClearTime", QDateTime()}};

    // An empty list means no zone, not every zone. The 5 registered staff still count, since that
    // number does not depend on zones.
    QTest::newRow("empty zone list admits nothing")
        << QJsonObject{{clientType, QJsonArray{typeRow(7, 1, 5)}},
                       {inBuilding, QJsonArray{zoneRow(7, text(zone1), 3), zoneRow(33, text(zone1), 2)}},
                       {groups, QJsonArray{QJsonObject{{"building_id", text(zone1)}, {"cnt_client", 5}}}},
                       {temporaryCards,
                        QJsonArray{QJsonObject{{"visit_zone_id", text(zone1)}, {"cnt_client", 1}}}}}
        << "result" << QList<QUuid>()
        << QVariantMap{{"allStuffCount", 5},   {"stuffCount", 0},          {"allGuestCount", 0},
                       {"guestGroupCount", 0}, {"tempGuestCardsCount", 0}, {"allClient", 0}};
}

void TestVaroClientLocationStatistic::readers()
{
    QFETCH(QJsonObject, answers);
    QFETCH(QString, shape);
    QFETCH(QList<QUuid>, zones);
    QFETCH(QVariantMap, expected);

    // Each of the five statistics gets an answer, an empty one where the row names none, so that
    // the server's sample data does not mix into the expected counts.
    for (const QString& name : fullRefresh) {
        const QJsonObject canned =
            statisticControl({{"path", name}, {"rows", answers.value(name).toArray()}, {"shape", shape}});
        QVERIFY2(!canned.isEmpty(), qPrintable(m_server.errorString()));
    }

    VaroClientLocationStatistic statistic;
    // Counts that must change start away from their expected value, so that a reader that skips them shows.
    statistic.setAllClient(-1);
    statistic.setGuestGroupCount(-1);
    statistic.setTempGuestCardsCount(-1);
    statistic.setStuffCount(-1);
    statistic.setLastClearCount(-1);
    statistic.setLastClearTime(QDateTime::currentDateTime());
    // The building has to be set before the zones: setting the zones starts the refresh, and a
    // later change of building asks nothing.
    statistic.setCurrentBuildingId(building);
    statistic.setStatisticZoneIdList(zones);
    // A new object's list is already empty, so setting an empty one is no change and starts
    // nothing; the refresh has to be called for.
    if (zones.isEmpty())
        statistic.refresh();
    // The first request starts inside the setter, before control returns to the event loop.
    // Without this check the wait below could pass on an object that never asked.
    QVERIFY(statistic.isRequestActive());
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 10000);
    QVERIFY2(statistic.lastError().isEmpty(), qPrintable(statistic.lastError()));

    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QVariant actual = statistic.property(it.key().toLatin1().constData());
        // The type lists are invokable methods and not properties, so they are called by name; the
        // other keys are read as properties.
        if (it.key().endsWith(QLatin1String("TypeList"))) {
            QVariantList list;
            QVERIFY(QMetaObject::invokeMethod(&statistic, it.key().toLatin1().constData(),
                                              Qt::DirectConnection, Q_RETURN_ARG(QVariantList, list)));
            actual = list;
        }
        // A misspelt key gives an invalid QVariant and fails here too.
        QVERIFY2(actual == it.value(),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(it.key(), QDebug::toString(actual), QDebug::toString(it.value()))));
    }
}

void TestVaroClientLocationStatistic::zoneChangeRefreshesAllBuildingChangeNothing()
{
    VaroClientLocationStatistic statistic;
    QSignalSpy zonesChanged(&statistic, &VaroClientLocationStatistic::statisticZoneIdListChanged);
    QSignalSpy buildingChanged(&statistic, &VaroClientLocationStatistic::currentBuildingIdChanged);

    statistic.setStatisticZoneIdList(demoZones());
    QCOMPARE(zonesChanged.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 10000);
    // One change of the zones asks for the five statistics once each, in the fixed order.
    QCOMPARE(sequence(), fullRefresh);
    QVERIFY(statistic.allClient() > 0);

    // Neither the same zones nor a new building ask anything; the building is used at the next evacuation
    // reply.
    statistic.setStatisticZoneIdList(demoZones());
    // The building is new to the object, so its signal comes, but no request follows.
    statistic.setCurrentBuildingId(QUuid::fromString(m_demo.value(QLatin1String("building_id")).toString()));
    QCOMPARE(buildingChanged.count(), 1);
    QCOMPARE(zonesChanged.count(), 1);
    QVERIFY(!statistic.isRequestActive());
    QVERIFY(!statistic.isNeedSendUpdate());
    // The evacuation rows came in while no building was set, so none of them matched.
    QCOMPARE(statistic.lastClearCount(), 0);

    // Dropping the first zone makes a different list, which starts the second full refresh.
    statistic.setStatisticZoneIdList(demoZones().mid(1));
    QCOMPARE(zonesChanged.count(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 10000);
    QCOMPARE(sequence(), fullRefresh + fullRefresh);
    // This time the evacuation reply is read with the building known.
    QVERIFY(statistic.lastClearCount() > 0);
    QVERIFY(statistic.lastClearTime().isValid());
}

void TestVaroClientLocationStatistic::refreshWhileRequestActive()
{
    VaroClientLocationStatistic statistic;
    // The first reply is held back long enough to call refresh() while it is under way.
    QVERIFY(m_server.setFault(AppServerProcess::Fault::Slow, 1, AppServerProcess::Channel::Http, 1500));
    // -1 means that the first request has not ended yet. The handler below fills it once, when the
    // activity flag first drops, with the number of requests the server has seen by then.
    int requestsAtFirstReply = -1;
    connect(&statistic, &VaroBaseApiObject::isRequestActiveChanged, this, [&] {
        if (!statistic.isRequestActive() && requestsAtFirstReply < 0)
            requestsAtFirstReply = int(sequence().size());
    });

    statistic.setStatisticZoneIdList(demoZones());
    QVERIFY(statistic.isRequestActive());
    // Waits until the server has the request, so that the refresh() below surely falls between
    // request and reply.
    QTRY_COMPARE_WITH_TIMEOUT(sequence(), QStringList{clientType}, 5000);
    // Marks the five statistics as wanted again, also the one whose reply is still to come, but
    // sends nothing now.
    statistic.refresh();
    QVERIFY(statistic.isRequestActive());
    QVERIFY(statistic.isNeedSendUpdate());

    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 10000);
    // Nothing else went out while the first request was under way; then the flags were sent one by one.
    QCOMPARE(requestsAtFirstReply, 1);
    // Six requests: the one under way, then one full refresh. What was still waiting from the zone
    // change merges with the new refresh, but the client counts are asked for again, as their
    // first request went out before refresh() was called.
    QCOMPARE(sequence(), QStringList{clientType} + fullRefresh);
}

void TestVaroClientLocationStatistic::notifications_data()
{
    // "sent" is delivered in order, with a wait for idle after each notification; "asked" is
    // compared without regard to order, but repeats count.
    QTest::addColumn<QJsonArray>("sent");
    QTest::addColumn<QStringList>("asked");

    const QString journal = QStringLiteral("check_point_journal_changed");
    const QString journalRemoved = QStringLiteral("check_point_journal_removed");
    const QString visits = QStringLiteral("client_visit_history_changed");
    const QString visitsRemoved = QStringLiteral("client_visit_history_removed");
    const QString client = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonObject lastRow{{"is_last_row", true}};
    const QJsonObject moreRows{{"is_last_row", false}};

    QTest::newRow("client_changed") << QJsonArray{note("client_changed", {{"id", client}})}
                                    << QStringList{clientType};
    QTest::newRow("client_removed") << QJsonArray{note("client_removed", {{"id", client}})}
                                    << QStringList{clientType};
    QTest::newRow("guest_groups_changed")
        << QJsonArray{note("guest_groups_changed", {})} << QStringList{groups};
    QTest::newRow("guest_groups_removed")
        << QJsonArray{note("guest_groups_removed", {})} << QStringList{groups};
    // Without an id the event type is not enough to treat it as an evacuation: the groups and the
    // last evacuation are asked for at once, and the cards wait for the visit rows.
    QTest::newRow("journal without id") << QJsonArray{note(journal, {{"check_point_event_type_id", 6}})}
                                        << QStringList{groups, lastEvacuation};
    // The first notification leaves the cards pending; the last visit row then asks for the people
    // inside and for the cards together.
    QTest::newRow("journal without id, then the last visit row: temporary cards pending")
        << QJsonArray{note(journalRemoved, {}), note(visits, lastRow)}
        << QStringList{groups, lastEvacuation, inBuilding, temporaryCards};
    // With an id, event type 6 asks for the temporary cards at once instead of leaving them
    // pending.
    QTest::newRow("evacuation event")
        << QJsonArray{note(journalRemoved, {{"id", client}, {"check_point_event_type_id", 6}})}
        << QStringList{groups, temporaryCards, lastEvacuation};
    // The passage alone marks the cards as pending; the request waits for the visit rows that
    // follow it.
    QTest::newRow("confirmed card passage asks nothing")
        << QJsonArray{note(journal, cardPassage(true, 1, client))} << QStringList{};
    QTest::newRow("card passage, more visit rows follow")
        << QJsonArray{note(journal, cardPassage(true, 1, client)), note(visits, moreRows)} << QStringList{};
    // The first visit row says that more follow, so it asks nothing; the one marked as last asks
    // for both. A removal counts here like a change.
    QTest::newRow("card passage, then the last visit row")
        << QJsonArray{note(journal, cardPassage(true, 1, client)), note(visits, moreRows),
                      note(visitsRemoved, lastRow)}
        << QStringList{inBuilding, temporaryCards};
    // The text "true" and the number 1 have to be read as true, in the passage and in the visit
    // row alike.
    QJsonObject confirmedAsText = cardPassage(true, 1, client);
    confirmedAsText.insert(QStringLiteral("is_confirmed"), QStringLiteral("true"));
    QTest::newRow("flags as text and number")
        << QJsonArray{note(journal, confirmedAsText), note(visits, QJsonObject{{"is_last_row", 1}})}
        << QStringList{inBuilding, temporaryCards};
    QJsonObject noConfirmation = cardPassage(true, 1, client);
    noConfirmation.remove(QStringLiteral("is_confirmed"));
    // Each passage here fails one condition for pending cards, so the last visit row asks for the
    // people inside and not for the cards.
    for (const auto& [name, passage] :
         {std::pair{"unconfirmed passage", cardPassage(false, 1, client)},
          std::pair{"fingerprint passage", cardPassage(true, 2, client)},
          std::pair{"passage without person", cardPassage(true, 1, QString())},
          std::pair{"passage with null person", cardPassage(true, 1, QUuid().toString(QUuid::WithoutBraces))},
          std::pair{"passage without is_confirmed", noConfirmation},
          std::pair{"other event with id", QJsonObject{{"id", client}, {"check_point_event_type_id", 4}}}})
        QTest::newRow(name) << QJsonArray{note(journal, passage), note(visits, lastRow)}
                            << QStringList{inBuilding};
    // A visit notification without is_last_row does not hold the request back as false would. The
    // two visit notifications ask for the people inside twice, but for the cards once, because the
    // pending mark is used up.
    QTest::newRow("visit rows without is_last_row clear the pending cards")
        << QJsonArray{note(journal, cardPassage(true, 1, client)),
                      note(visitsRemoved, {{"client_id", client}}), note(visits, lastRow)}
        << QStringList{inBuilding, temporaryCards, inBuilding};
}

void TestVaroClientLocationStatistic::notifications()
{
    QFETCH(QJsonArray, sent);
    QFETCH(QStringList, asked);

    VaroClientLocationStatistic statistic;
    // Queued to this thread after the object's own delivery of the same notification: when it has run, the
    // object has handled the notification.
    int handled = 0;
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::notification, &statistic,
            [&handled] { ++handled; });
    // Creating the object asks nothing, so the requests counted below come from the notifications.
    QVERIFY(isIdle(statistic));
    for (const QJsonValue& value : sent) {
        const QJsonObject notification = value.toObject();
        // Taken before notify(), because the delivery may already run while that call waits for
        // its answer.
        const int before = handled;
        QVERIFY(m_server.notify(notification.value(QLatin1String("name")).toString(),
                                notification.value(QLatin1String("data")).toObject()) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(handled > before, 5000);
        // Waiting for idle after each notification keeps their requests apart; sent in a row, two
        // for the same statistic could merge into one and the count would be wrong.
        QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 5000);
    }
    // Idle: nothing is under way and nothing waits to be asked, so nothing more will be sent.
    QStringList actual = sequence();
    // Both lists are sorted: the table fixes which statistics are asked for and how often, not
    // their order.
    std::sort(actual.begin(), actual.end());
    std::sort(asked.begin(), asked.end());
    QCOMPARE(actual, asked);
}

void TestVaroClientLocationStatistic::failedRequestRetriedByTimer()
{
    VaroClientLocationStatistic statistic;
    // Two failures with the same text in a row: the second leaves the last error unchanged.
    QVERIFY(m_server.setFault(AppServerProcess::Fault::Error, 2, AppServerProcess::Channel::Http));
    statistic.setStatisticZoneIdList(demoZones());
    // The first failure ends the request; the second fault is still waiting for the retry.
    QTRY_VERIFY_WITH_TIMEOUT(!statistic.isRequestActive(), 5000);
    QVERIFY(!statistic.lastError().isEmpty());
    // The failure sent nothing else: the timer asks again.
    QCOMPARE(sequence(), QStringList{clientType});
    // A failed statistic stays marked as wanted, and that is what the timer goes by.
    QVERIFY(statistic.isNeedSendUpdate());

    // Covers both retries: the first meets the second fault, the next one succeeds and goes on
    // with the rest. The error has to be cleared as well.
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic) && statistic.lastError().isEmpty(), 12000);
    // Two failed requests for the client counts, then the five of the full refresh: seven in
    // total. As the error text does not change at the second failure, the retry must not hang on a
    // signal that it has changed.
    QCOMPARE(sequence(), QStringList({clientType, clientType}) + fullRefresh);
    QVERIFY(statistic.allStuffCount() > 0);
    QVERIFY(statistic.allClient() > 0);
}

void TestVaroClientLocationStatistic::storeChangesReachCounts()
{
    VaroClientLocationStatistic statistic;
    // The building first, as in readers(), so that the evacuation reply can be matched to it.
    statistic.setCurrentBuildingId(QUuid::fromString(m_demo.value(QLatin1String("building_id")).toString()));
    statistic.setStatisticZoneIdList(demoZones());
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 10000);
    const int allClient = statistic.allClient();
    const int stuffCount = statistic.stuffCount();
    const int allStuffCount = statistic.allStuffCount();
    const int groupCount = statistic.guestGroupCount();
    // The counts are checked against these values plus or minus a few, so they must not start at
    // zero.
    QVERIFY(allClient > 0 && stuffCount > 0 && allStuffCount > 0);
    QVERIFY(statistic.lastClearCount() > 0);

    // A guest group of 6 comes in through the group gate.
    const QString gate = m_demo.value(QLatin1String("check_point_id_list")).toArray().last().toString();
    const QJsonObject group = m_server.control(QStringLiteral("/control/guest_group"),
                                               {{"check_point_id", gate}, {"real_count", 6}});
    QVERIFY2(!group.isEmpty(), qPrintable(m_server.errorString()));
    // Nothing here calls refresh(): the new count has to arrive through a notification and the
    // request it sets off.
    QTRY_COMPARE_WITH_TIMEOUT(statistic.guestGroupCount(), groupCount + 6, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(statistic.allClient(), allClient + 6, 5000);

    // A guard who is inside goes out.
    const QJsonObject guard = m_demo.value(QLatin1String("guards")).toArray().first().toObject();
    // The passage is read from the guard's card, so the staff count and the total each fall by
    // one.
    const QJsonObject passage =
        m_server.passage({{"card_uid", guard.value(QLatin1String("card_uid"))}, {"direction", "out"}});
    QVERIFY2(!passage.isEmpty(), qPrintable(m_server.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(statistic.stuffCount(), stuffCount - 1, 5000);
    // The group's 6 are still inside and the guard is out: 6 - 1 = 5 more than at the start.
    QTRY_COMPARE_WITH_TIMEOUT(statistic.allClient(), allClient + 6 - 1, 5000);

    // The same guard is made inactive: no longer counted among the registered staff.
    QVERIFY(!m_server
                 .control(QStringLiteral("/control/client"),
                          {{"client_id", guard.value(QLatin1String("client_id"))}, {"is_active", false}})
                 .isEmpty());
    // This count covers registered staff wherever they are, so the earlier passage left it alone
    // and the change of status lowers it by one.
    QTRY_COMPARE_WITH_TIMEOUT(statistic.allStuffCount(), allStuffCount - 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 5000);
}

void TestVaroClientLocationStatistic::streamCoalescedQuietAskedAtOnce()
{
    // A statistic not asked for lately (here: never) is asked for while its notification is being handled.
    VaroClientLocationStatistic statistic;
    int handled = 0;
    bool askedAtOnce = false;
    // Connected after the object made its own connection, so this runs second and sees what the
    // object did with the notification. A request already active at the first one means that no
    // timer was waited for.
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::notification, &statistic,
            [&] {
                ++handled;
                if (handled == 1)
                    askedAtOnce = statistic.isRequestActive();
            });
    QVERIFY(m_server.notify(QStringLiteral("client_changed"), {{"id", text(zone1)}}) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(handled == 1, 5000);
    QVERIFY(askedAtOnce);
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 5000);
    QCOMPARE(sequence(), QStringList{clientType});

    // A stream for two statistics: each is asked at most once per 250 ms of the stream (plus the first ask
    // and the one that settles it), in the fixed order among those due, and the counts come out as a fresh
    // object's.
    statistic.setStatisticZoneIdList(demoZones());
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 10000);
    // Empties the request list, so that what the refresh above asked for does not count against
    // the stream.
    statisticControl({{"reset_counts", true}});
    handled = 0;
    const int count = 2000;
    QElapsedTimer stream;
    stream.start();
    // Two kinds of notification, each of which asks for a single statistic, so the two can be
    // counted apart.
    const QJsonArray items{note(QStringLiteral("client_changed"), {{"id", text(zone1)}}),
                           note(QStringLiteral("guest_groups_changed"), {})};
    QVERIFY(!m_server
                 .control(QStringLiteral("/control/notify_burst"),
                          {{"items", items}, {"count", count}, {"duration_ms", 500}})
                 .isEmpty());
    // The object has to take in all 2000 notifications; what is limited is the requests, not the
    // deliveries.
    QTRY_VERIFY_WITH_TIMEOUT(handled == count, 20000);
    // Measured up to the last delivery rather than taken as the 500 ms asked for, so a slow
    // machine gets a wider limit.
    const qint64 streamMs = stream.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(statistic), 5000);
    const QStringList asked = sequence();
    // With 500 ms this gives 500 / 250 + 2 = 4 requests for a statistic; with 1300 ms it gives 5 +
    // 2 = 7.
    const int allowed = int(streamMs / 250) + 2;
    QVERIFY2(asked.count(clientType) <= allowed && asked.count(groups) <= allowed,
             qPrintable(asked.join(QLatin1Char(' '))));
    // The limit above would also hold if nothing had been asked, so at least one request of each
    // kind is required.
    QVERIFY(asked.count(clientType) >= 1 && asked.count(groups) >= 1);
    // The two counts have to make up the whole list: no other statistic was asked for.
    QCOMPARE(asked.size(), asked.count(clientType) + asked.count(groups));

    // An object that has seen no stream gives the values to compare with. A difference would mean
    // that the merging lost the last change.
    VaroClientLocationStatistic fresh;
    fresh.setStatisticZoneIdList(demoZones());
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(fresh), 10000);
    QCOMPARE(statistic.allStuffCount(), fresh.allStuffCount());
    QCOMPARE(statistic.guestGroupCount(), fresh.guestGroupCount());
}

QTEST_GUILESS_MAIN(TestVaroClientLocationStatistic)
#include "tst_varoclientlocationstatistic.moc"

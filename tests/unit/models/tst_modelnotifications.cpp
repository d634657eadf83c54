#include "checkpointjournalapimodel.h"
#include "clientfirstletterapimodel.h"
#include "clientinzonesapimodel.h"
#include "guestgroupmodel.h"
#include "guestmemomodel.h"
#include "guesttemporarycardmodel.h"
#include "modelserverfixture.h"
#include "testtimeout.h"
#include "varobaseapiobject.h"
#include "varowebsocketconnection.h"
#include "varowebsocketnotifywatcher.h"

#include <QAbstractItemModelTester>
#include <QtTest>

namespace {
// Every change signal of a model, to tell a row update from a reload.
struct ModelSignals
{
    // Counting starts at construction, so the place where a test creates this object decides what
    // is counted. Most tests create it after the first load, which keeps that load's own reset out
    // of the numbers.
    explicit ModelSignals(QAbstractItemModel* model)
        : reset(model, &QAbstractItemModel::modelReset)
        , inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , moved(model, &QAbstractItemModel::rowsMoved)
        , changed(model, &QAbstractItemModel::dataChanged)
        , layout(model, &QAbstractItemModel::layoutChanged)
    {}

    // Rows that dataChanged named, each change being one row.
    QList<int> changedRows() const
    {
        // One entry for each dataChanged, in order of emission, so the same row can appear twice.
        // Comparing with a one-element list therefore also proves that there was a single change.
        QList<int> rows;
        for (const QList<QVariant>& arguments : changed) {
            const QModelIndex top = arguments.at(0).toModelIndex();
            const QModelIndex bottom = arguments.at(1).toModelIndex();
            // A change that spans several rows becomes -1, which is no valid row, so a test
            // expecting a single-row update fails on it.
            rows.append(top.row() == bottom.row() ? top.row() : -1);
        }
        return rows;
    }

    // The spies are public so that a test can read the counts directly. They watch the model given
    // to the constructor, which has to exist at that moment.
    QSignalSpy reset;
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy moved;
    QSignalSpy changed;
    QSignalSpy layout;
};

// Finds the first row whose value under the given role name equals the given one, or -1. It sees
// rows already loaded and does not page in more, so callers load the whole list first where that
// matters.
int rowOf(const VaroBaseApiTableModel& model, const char* role, const QVariant& value)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        // The comparison is between QVariants. Callers cast enumerators to int so that they meet
        // the stored number as a number.
        if (model.get(row).value(QLatin1String(role)) == value)
            return row;
    }
    return -1;
}
} // namespace

// Server notifications reach the models as row updates: the changed row only, inserted or removed at its
// place, never a reload; new journal events come in at the top through newDataInserted.
class TestModelNotifications : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this before each test function and before each data row of
    // changeWhileFirstPageLoads().
    void init();
    void cleanupTestCase();
    void journalNewEventOnTop();
    void journalIgnoresOtherCheckPoints();
    void peopleInsideFollowPassages();
    void peopleStateChangesInPlace();
    void memoStateChangesOneRow();
    void temporaryCardReturned();
    void groupCountsFollowPassages();
    void firstLettersUpdateInPlace();
    // Qt Test pairs this with changeWhileFirstPageLoads() by the _data suffix; renaming one
    // without the other leaves the test without its rows.
    void changeWhileFirstPageLoads_data();
    void changeWhileFirstPageLoads();
    void newRefreshDropsOlderReplies();
    void silentServerFailsInTime();
    void passageMissedWhileLinkDownArrivesOnReconnect();
    void failedFirstLoadLoadsOnReconnect();

private:
    ModelServerFixture m_fixture;
    // Stays false until startForTest() succeeds; init() and cleanupTestCase() both consult it
    // before touching the server.
    bool m_hasServer = false;
};

void TestModelNotifications::initTestCase()
{
    // startForTest() has already recorded the skip or the failure when it returns false, so the
    // result is just remembered here.
    m_hasServer = m_fixture.startForTest();
}

void TestModelNotifications::init()
{
    // A skip in init() keeps the test function itself from running.
    if (!m_hasServer)
        QSKIP("no stand-in server");
    // A failed check returns from a test at once, past the lines that lift its fault or restore
    // its timeout. Doing both here keeps one failure from spreading to the next test.
    m_fixture.server().resume();
    VaroBaseApiObject::setDefaultTimeout(5000);
}

void TestModelNotifications::cleanupTestCase()
{
    // A server that never started must not be stopped.
    if (m_hasServer)
        m_fixture.stop();
}

// Follows one event through its life in a full journal: it arrives on top and pushes out the
// oldest row, then the server withdraws it and the list becomes one row shorter.
void TestModelNotifications::journalNewEventOnTop()
{
    const QList<QUuid> checkPoints = m_fixture.uuidList("check_point_id_list");
    CheckPointJournalApiModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // With a limit of 10 the journal is exactly full after loading, so the next event has to
    // displace a row.
    model.setLimit(10);
    model.setCheckPointIdList(QVariant::fromValue(checkPoints));
    QVERIFY(ModelServerFixture::waitLoaded(model));
    QCOMPARE(model.rowCount(), 10);
    // A passage made before the server knows the subscription would send its notification to
    // nobody, and the wait for new data below would run out.
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("check_point_journal_changed")}));
    // Row 9 is the last of ten and so the oldest event. Its id is kept because the row will be
    // gone when it is checked.
    const QString oldest = model.get(9).value("eventId").toString();

    ModelSignals spies(&model);
    QSignalSpy newData(&model, &CheckPointJournalApiModel::newDataInserted);
    // A guard from the demo data is a person with a known client id and surname, which lets the
    // new row be checked by its text.
    const QJsonObject guard = m_fixture.demo().value("guards").toArray().at(0).toObject();
    const QJsonObject event =
        m_fixture.server().passage({{"client_id", guard.value("client_id")},
                                    {"check_point_id", checkPoints.at(0).toString(QUuid::WithoutBraces)}});
    QVERIFY2(!event.isEmpty(), qPrintable(m_fixture.server().errorString()));
    QVERIFY(newData.wait(5000));
    // The two arguments are the first and last new row. One event on top gives 0 and 0.
    QCOMPARE(newData.first().at(0).toInt(), 0);
    QCOMPARE(newData.first().at(1).toInt(), 0);
    QCOMPARE(model.get(0).value("eventId").toString(), event.value("id").toString());
    QVERIFY(model.get(0).value("photoDetailText").toString().startsWith(guard.value("surname").toString()));
    // The journal keeps its length: the oldest row made room.
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(model.indexOfKey(QUuid::fromString(oldest)), -1);
    // One insertion and one removal account for the whole change: 10 + 1 - 1 = 10 rows, without a
    // reset.
    QCOMPARE(spies.inserted.count(), 1);
    QCOMPARE(spies.removed.count(), 1);
    QCOMPARE(spies.reset.count(), 0);

    // The server withdraws the event: its row goes, nothing else moves.
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("check_point_journal_removed")}));
    QVERIFY(m_fixture.server().notify(QStringLiteral("check_point_journal_removed"),
                                      {{"id", event.value("id")}}) > 0);
    // Ten rows become nine: the journal does not fetch an older event to fill the gap.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 9, 5000);
    QCOMPARE(model.indexOfKey(QUuid::fromString(event.value("id").toString())), -1);
    QCOMPARE(spies.reset.count(), 0);
    // Still the one signal from the arrival; a withdrawal must not be announced as new data.
    QCOMPARE(newData.count(), 1);
}

// Two journals watch different check points and a passage happens at one of them. The journal that
// should react serves as the clock for the one that should not.
void TestModelNotifications::journalIgnoresOtherCheckPoints()
{
    const QList<QUuid> checkPoints = m_fixture.uuidList("check_point_id_list");
    CheckPointJournalApiModel watching;
    CheckPointJournalApiModel other;
    // The lists share no check point, so the event at check point 1 belongs to the first model
    // alone.
    watching.setCheckPointIdList(QVariant::fromValue(QList<QUuid>{checkPoints.at(1)}));
    other.setCheckPointIdList(QVariant::fromValue(QList<QUuid>{checkPoints.at(0)}));
    QVERIFY(ModelServerFixture::waitLoaded(watching));
    // Waiting for the first model runs the event loop for both, so the second may have its rows
    // already. Waiting for it unconditionally could then wait for a load that is over.
    QVERIFY(other.count() > 0 || ModelServerFixture::waitLoaded(other));
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("check_point_journal_changed")}));
    ModelSignals otherSpies(&other);
    QSignalSpy newData(&watching, &CheckPointJournalApiModel::newDataInserted);

    const QJsonObject guard = m_fixture.demo().value("guards").toArray().at(1).toObject();
    QVERIFY(!m_fixture.server()
                 .passage({{"client_id", guard.value("client_id")},
                           {"check_point_id", checkPoints.at(1).toString(QUuid::WithoutBraces)}})
                 .isEmpty());
    // This signal shows that the notification has been delivered and handled. Without it the zero
    // counts below would also hold simply because nothing had arrived yet.
    QVERIFY(newData.wait(5000));
    // The other column saw the same notification and asked nothing.
    QCOMPARE(other.pendingRowRequests(), 0);
    // Neither an insertion nor a changed row is acceptable here, since the event concerns a check
    // point outside this model's list.
    QCOMPARE(otherSpies.inserted.count(), 0);
    QCOMPARE(otherSpies.changed.count(), 0);
}

// One person enters and leaves again. The model with automatic updates must gain and lose exactly
// that row, while an equal model without them keeps its rows.
void TestModelNotifications::peopleInsideFollowPassages()
{
    const QList<QUuid> zones = m_fixture.uuidList("statistic_zone_id_list");
    const QList<QUuid> checkPoints = m_fixture.uuidList("check_point_id_list");
    ClientInZonesApiModel all;
    all.setStatisticZoneIdList(QVariant::fromValue(zones));
    // People outside the building must be listed too, because the test needs somebody who can
    // still enter.
    all.setIsLoadOnlyInBuilding(false);
    all.setClientTypeId(QVariantList{7});
    // Page size 0 loads the list as one page, so the search for an outsider covers everybody of
    // the chosen type.
    all.setPageSize(0);
    QVERIFY(ModelServerFixture::load(all));
    const int outsider = rowOf(all, "clientStateType", int(ClientInZonesApiModel::ClientNotInBuilding));
    QVERIFY(outsider >= 0);
    const QString clientId = all.get(outsider).value("clientId").toString();

    ClientInZonesApiModel inside;
    ClientInZonesApiModel asleep;
    QAbstractItemModelTester tester(&inside, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both models get the same settings and the same load, so the later difference comes from
    // isAutoUpdate alone.
    for (ClientInZonesApiModel* model : {&inside, &asleep}) {
        model->setStatisticZoneIdList(QVariant::fromValue(zones));
        model->setPageSize(0);
        QVERIFY(ModelServerFixture::load(*model));
    }
    inside.setIsAutoUpdate(true);
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("client_visit_history_changed")}));
    // The person must be absent at first, otherwise the wait for the key below would succeed
    // without any update.
    QCOMPARE(inside.indexOfKey(QUuid::fromString(clientId)), -1);
    const int before = inside.rowCount();

    ModelSignals spies(&inside);
    QVERIFY(!m_fixture.server()
                 .passage({{"client_id", clientId},
                           {"check_point_id", checkPoints.at(0).toString(QUuid::WithoutBraces)},
                           {"direction", "in"}})
                 .isEmpty());
    // The key is looked up instead of a fixed row, because the place of the new row depends on the
    // names around it.
    QTRY_VERIFY_WITH_TIMEOUT(inside.indexOfKey(QUuid::fromString(clientId)) >= 0, 5000);
    QCOMPARE(inside.rowCount(), before + 1);
    QCOMPARE(spies.inserted.count(), 1);
    QCOMPARE(spies.reset.count(), 0);
    // At its place in name order.
    const int row = inside.indexOfKey(QUuid::fromString(clientId));
    const auto name = [&inside](int at) {
        return inside.get(at).value("fullName").toString();
    };
    // Only existing neighbours are compared: a row at the very top has none above and one at the
    // very end has none below.
    if (row > 0)
        QVERIFY(name(row - 1) <= name(row));
    if (row + 1 < inside.rowCount())
        QVERIFY(name(row) <= name(row + 1));
    QCOMPARE(inside.get(row).value("clientStateType").toInt(), int(ClientInZonesApiModel::ClientInBuilding));
    // A model whose view is hidden (isAutoUpdate false) stays as it was.
    QCOMPARE(asleep.rowCount(), before);
    // No request for a row may be waiting either, or the row could still appear after the check.
    QCOMPARE(asleep.pendingRowRequests(), 0);

    QVERIFY(!m_fixture.server()
                 .passage({{"client_id", clientId},
                           {"check_point_id", checkPoints.at(0).toString(QUuid::WithoutBraces)},
                           {"direction", "out"}})
                 .isEmpty());
    // Leaving removes the row here, because this model lists only people in the building. With
    // isLoadOnlyInBuilding off the person stays listed with another state, as in
    // peopleStateChangesInPlace().
    QTRY_COMPARE_WITH_TIMEOUT(inside.indexOfKey(QUuid::fromString(clientId)), -1, 5000);
    QCOMPARE(inside.rowCount(), before);
    QCOMPARE(spies.removed.count(), 1);
    // The spies have been counting since before the entry, so this covers both passages.
    QCOMPARE(spies.reset.count(), 0);
}

// With people outside included, entering and leaving change a person's state but not the
// membership of the list. The same row number is therefore used from start to end.
void TestModelNotifications::peopleStateChangesInPlace()
{
    const QList<QUuid> zones = m_fixture.uuidList("statistic_zone_id_list");
    ClientInZonesApiModel all;
    QAbstractItemModelTester tester(&all, QAbstractItemModelTester::FailureReportingMode::QtTest);
    all.setStatisticZoneIdList(QVariant::fromValue(zones));
    all.setIsLoadOnlyInBuilding(false);
    all.setClientTypeId(QVariantList{8});
    all.setPageSize(0);
    // Set before the load here; without it the model would ignore the passages, as the hidden
    // model in peopleInsideFollowPassages() does.
    all.setIsAutoUpdate(true);
    QVERIFY(ModelServerFixture::load(all));
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("client_visit_history_changed")}));
    const int row = rowOf(all, "clientStateType", int(ClientInZonesApiModel::ClientNotInBuilding));
    QVERIFY(row >= 0);
    const QString clientId = all.get(row).value("clientId").toString();

    ModelSignals spies(&all);
    // No direction is given, and the test expects the person to be inside afterwards. The second
    // passage names the direction out.
    QVERIFY(!m_fixture.server().passage({{"client_id", clientId}}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(all.get(row).value("clientStateType").toInt(),
                              int(ClientInZonesApiModel::ClientInBuilding), 5000);
    QCOMPARE(spies.changedRows(), QList<int>{row});
    // The four counts are added up so that one comparison rules out all of them; counts cannot be
    // negative, so a sum of 0 means each is 0.
    QCOMPARE(spies.inserted.count() + spies.removed.count() + spies.moved.count() + spies.reset.count(), 0);
    // Column 3 is the place text. The display text has to follow the state, not just the role that
    // carries the number.
    QVERIFY(all.data(all.index(row, 3)).toString().contains(QStringLiteral(", с ")));

    QVERIFY(!m_fixture.server().passage({{"client_id", clientId}, {"direction", "out"}}).isEmpty());
    // Somebody who has just left gets a state of their own, distinct from ClientNotInBuilding, and
    // the text then gives the time of leaving.
    QTRY_COMPARE_WITH_TIMEOUT(all.get(row).value("clientStateType").toInt(),
                              int(ClientInZonesApiModel::ClientExitRecently), 5000);
    QVERIFY(all.data(all.index(row, 3)).toString().startsWith(QStringLiteral("Вышел в ")));
}

// Moves one memo from state 2 to state 3 and back, and expects a single dataChanged for its row on
// the way there.
void TestModelNotifications::memoStateChangesOneRow()
{
    GuestMemoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    QVERIFY(ModelServerFixture::load(model));
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("guest_memo_changed")}));
    const int row = rowOf(model, "guestMemoStateId", 2);
    QVERIFY(row >= 0);
    const QString memoId = model.get(row).value("memoId").toString();

    ModelSignals spies(&model);
    // The change is made through the server's control path, so the model can learn of it only from
    // the notification.
    QVERIFY(!m_fixture.server()
                 .control(QStringLiteral("/control/guest_memo"), {{"id", memoId}, {"guest_memo_state_id", 3}})
                 .isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(model.get(row).value("guestMemoStateId").toInt(), 3, 5000);
    QCOMPARE(model.data(model.index(row, 5)).toString(), QStringLiteral("Пропуск выдан"));
    // Checked before the memo is put back, since that second change would add another entry to the
    // list.
    QCOMPARE(spies.changedRows(), QList<int>{row});
    QCOMPARE(spies.reset.count() + spies.inserted.count() + spies.removed.count(), 0);
    // The server keeps its data between tests, and changeWhileFirstPageLoads() looks for a memo in
    // state 2.
    m_fixture.server().control(QStringLiteral("/control/guest_memo"),
                               {{"id", memoId}, {"guest_memo_state_id", 2}});
    QTRY_COMPARE_WITH_TIMEOUT(model.get(row).value("guestMemoStateId").toInt(), 2, 5000);
}

// Marks an active temporary card as returned and checks that the flag, the state text and the exit
// column of its row change together.
void TestModelNotifications::temporaryCardReturned()
{
    GuestTemporaryCardModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    QVERIFY(ModelServerFixture::load(model));
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("guest_temporary_card_changed")}));
    const int row = rowOf(model, "isCardActive", true);
    QVERIFY(row >= 0);
    const QString cardId = model.get(row).value("cardId").toString();

    ModelSignals spies(&model);
    QVERIFY(
        !m_fixture.server()
             .control(QStringLiteral("/control/guest_temporary_card"), {{"id", cardId}, {"is_active", false}})
             .isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!model.get(row).value("isCardActive").toBool(), 5000);
    QCOMPARE(model.data(model.index(row, 5)).toString(), QStringLiteral("Пропуск сдан"));
    // Column 3 is filled once the card is back; it stays empty while the visitor still holds it.
    QVERIFY(!model.data(model.index(row, 3)).toString().isEmpty());
    QCOMPARE(spies.changedRows(), QList<int>{row});
    QCOMPARE(spies.reset.count() + spies.inserted.count() + spies.removed.count(), 0);
    // Makes the card active again for whatever runs later on the same server.
    m_fixture.server().control(QStringLiteral("/control/guest_temporary_card"),
                               {{"id", cardId}, {"is_active", true}});
    QTRY_VERIFY_WITH_TIMEOUT(model.get(row).value("isCardActive").toBool(), 5000);
}

// The head count of a group can change in two ways, by a passage of the group and by a count set
// on the server. Both must update the group's row in place.
void TestModelNotifications::groupCountsFollowPassages()
{
    GuestGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    QVERIFY(ModelServerFixture::load(model));
    // The two changes are announced under different names, so both subscriptions have to stand
    // before the first change.
    QVERIFY(m_fixture.waitSubscribed(
        {QStringLiteral("check_point_journal_changed"), QStringLiteral("guest_groups_changed")}));
    const int row = rowOf(model, "groupStateId", 17);
    QVERIFY(row >= 0);
    const QString groupId = model.get(row).value("groupId").toString();
    const int count = model.get(row).value("realCount").toInt();

    ModelSignals spies(&model);
    QVERIFY(!m_fixture.server().passage({{"guest_group_id", groupId}}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(model.get(row).value("realCount").toInt(), count + 1, 5000);
    // Column 5 shows the running count. From a count of 3 the text has to begin with "Входит: 4
    // из".
    QVERIFY(model.data(model.index(row, 5))
                .toString()
                .startsWith(QStringLiteral("Входит: %1 из").arg(count + 1)));
    // The control call sets the count outright: from 3 it becomes 8, whatever the passage before
    // it added.
    QVERIFY(!m_fixture.server()
                 .control(QStringLiteral("/control/guest_group"),
                          {{"guest_group_id", groupId}, {"real_count", count + 5}})
                 .isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(model.get(row).value("realCount").toInt(), count + 5, 5000);
    // The number of updates is left open, but each must name this row. An update over several rows
    // would appear as -1 and fail.
    for (int changed : spies.changedRows())
        QCOMPARE(changed, row);
    QCOMPARE(spies.reset.count() + spies.inserted.count() + spies.removed.count(), 0);
}

// Gives a letter a client type it did not have, by changing one person whose surname begins with
// it, and expects the letter's row to change in place.
void TestModelNotifications::firstLettersUpdateInPlace()
{
    ClientFirstLetterApiModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(ModelServerFixture::load(model));
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("client_changed")}));
    // A letter without tenants (type 12) gets one when one of its people becomes a tenant.
    int row = -1;
    // Stops at the first letter whose type list lacks 12. If all of them had it, row would stay -1
    // and the check below would fail.
    for (int at = 0; at < model.rowCount() && row < 0; ++at) {
        if (!model.get(at).value("clientTypeIdList").toList().contains(12))
            row = at;
    }
    QVERIFY(row >= 0);
    const QString letter = model.get(row).value("firstLetter").toString();
    ClientInZonesApiModel people;
    people.setIsLoadOnlyInBuilding(false);
    people.setSurnameFilter(letter);
    // One person is enough, so the page holds a single row.
    people.setPageSize(1);
    QVERIFY(ModelServerFixture::load(people));
    QVERIFY(people.rowCount() == 1);

    ModelSignals spies(&model);
    QVERIFY(!m_fixture.server()
                 .control(QStringLiteral("/control/client"),
                          {{"client_id", people.get(0).value("clientId").toString()}, {"client_type_id", 12}})
                 .isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(model.get(row).value("clientTypeIdList").toList().contains(12), 5000);
    // The row must still be the same letter; otherwise the new type could have been found in
    // another letter that moved here.
    QCOMPARE(model.get(row).value("firstLetter").toString(), letter);
    QCOMPARE(spies.changedRows(), QList<int>{row});
    QCOMPARE(spies.reset.count(), 0);
}

// Run on an empty model and on a loaded one, because in the second case the memo already has a row
// when its notification arrives.
void TestModelNotifications::changeWhileFirstPageLoads_data()
{
    QTest::addColumn<bool>("loadedBefore");
    QTest::newRow("first load") << false;
    QTest::newRow("reload of a loaded list") << true;
}

void TestModelNotifications::changeWhileFirstPageLoads()
{
    // The server reads the page, then the memo changes and its notification arrives, then the page comes with
    // the memo as it was: the row must end as the server has it now.
    QFETCH(bool, loadedBefore);
    const QString zone = m_fixture.zoneOfBuilding();
    QString memoId;
    // The memo is picked from the server's own list, since in the first case the model is still
    // empty.
    for (const QJsonValue& memo : m_fixture.rows(QStringLiteral("guest_memos/?zone_id=") + zone)) {
        if (memo.toObject().value("guest_memo_state_id").toInt() == 2) {
            memoId = memo.toObject().value("id").toString();
            break;
        }
    }
    QVERIFY(!memoId.isEmpty());
    const QUuid memoKey = QUuid::fromString(memoId);

    GuestMemoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(zone));
    if (loadedBefore)
        QVERIFY(ModelServerFixture::load(model));
    // On the same connection as the model's: once this one has the notification, the model has it too.
    VaroWebSocketNotifyWatcher watcher;
    watcher.subscribeToNotification(QStringLiteral("guest_memo_changed"));
    QSignalSpy notified(&watcher, &VaroWebSocketNotifyWatcher::notification);

    // Page requests the server has read and holds unanswered.
    const auto pageRequests = [this] {
        int held = 0;
        const QStringList lines = m_fixture.server().log().split(QLatin1Char('\n'));
        // Counts log lines that name the memo list and were left without a reply. Other held
        // requests do not match.
        for (const QString& line : lines)
            held +=
                line.contains(QLatin1String("/guest_memos")) && line.contains(QLatin1String("-> no reply"));
        return held;
    };
    // The log covers the whole run, including the previous data row, so the test compares with a
    // starting count.
    const int heldBefore = pageRequests();
    // Only the HTTP channel falls silent. The notification link keeps working, which lets the news
    // overtake the page.
    QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Silent, 1, AppServerProcess::Channel::Http));
    QSignalSpy refreshed(&model, &VaroBaseApiTableModel::refreshed);
    model.refresh();
    QVERIFY(model.isLoading());
    // The server must have read the request before the memo changes; otherwise the page would
    // already hold the new state and nothing would be tested.
    QTRY_COMPARE_WITH_TIMEOUT(pageRequests(), heldBefore + 1, testTimeout(5000));
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("guest_memo_changed")}));

    QVERIFY(!m_fixture.server()
                 .control(QStringLiteral("/control/guest_memo"), {{"id", memoId}, {"guest_memo_state_id", 3}})
                 .isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!notified.isEmpty(), testTimeout(5000));
    // The page is still outstanding when the notification arrives, which is the order of events
    // this test is about.
    QVERIFY(model.isLoading());
    QVERIFY(refreshed.isEmpty());

    // The page read before the change comes now.
    QVERIFY(m_fixture.server().resume(true));
    QVERIFY(refreshed.wait(testTimeout(5000)));
    // Checked repeatedly, because the corrected state may come a moment after the page itself.
    QTRY_COMPARE_WITH_TIMEOUT(model.get(model.indexOfKey(memoKey)).value("guestMemoStateId").toInt(), 3,
                              testTimeout(5000));
    // The late page and the notification together must neither double the memo nor lose one.
    QCOMPARE(model.rowCount(), int(m_fixture.rows(QStringLiteral("guest_memos/?zone_id=") + zone).size()));

    m_fixture.server().control(QStringLiteral("/control/guest_memo"),
                               {{"id", memoId}, {"guest_memo_state_id", 2}});
    QTRY_COMPARE_WITH_TIMEOUT(model.get(model.indexOfKey(memoKey)).value("guestMemoStateId").toInt(), 2,
                              testTimeout(5000));
}

// Three refreshes in a row must end as one: a single refreshed signal and a single reset, even
// after late replies had time to arrive.
void TestModelNotifications::newRefreshDropsOlderReplies()
{
    GuestMemoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    // Created before the load on purpose, since the reset of the load is what gets counted.
    ModelSignals spies(&model);
    QSignalSpy refreshed(&model, &VaroBaseApiTableModel::refreshed);
    // Nothing returns to the event loop between the three calls, so no reply can be handled before
    // the last one.
    model.refresh();
    model.refresh();
    model.refresh();
    QVERIFY(refreshed.wait(testTimeout(5000)));
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(spies.reset.count(), 1);
    QVERIFY(model.rowCount() > 0);
    // A later request of the model is answered after any reply of the three: only it is applied.
    QVERIFY(ModelServerFixture::roundTrip(model));
    // One for the three refreshes and one for the round trip. A late reply that was applied would
    // make it more.
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(spies.reset.count(), 2);
}

// A server that accepts a request and never answers must lead to loadFailed after the request
// timeout, and the model must load again afterwards.
void TestModelNotifications::silentServerFailsInTime()
{
    GuestGroupModel model;
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    // 300 ms is far below the 5000 ms wait for the failure, so the model's own timeout ends the
    // request first.
    VaroBaseApiObject::setDefaultTimeout(300);
    QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Silent, 1, AppServerProcess::Channel::Http));
    QSignalSpy failed(&model, &VaroBaseApiTableModel::loadFailed);
    model.refresh();
    QVERIFY(model.isLoading());
    QVERIFY(failed.wait(5000));
    QVERIFY(!model.isLoading());
    QCOMPARE(model.lastError(), QStringLiteral("Сервер приложений не ответил вовремя"));
    // The fault is lifted and the longer timeout restored before the next load, which would
    // otherwise run under the same conditions as the failed one.
    m_fixture.server().resume();
    VaroBaseApiObject::setDefaultTimeout(5000);
    QVERIFY(ModelServerFixture::load(model));
    QVERIFY(model.rowCount() > 0);
}

// An event that happens while the notification link is down must still reach the journal once the
// link is back, and in the same form as a live one.
void TestModelNotifications::passageMissedWhileLinkDownArrivesOnReconnect()
{
    const QList<QUuid> checkPoints = m_fixture.uuidList("check_point_id_list");
    CheckPointJournalApiModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setLimit(10);
    model.setCheckPointIdList(QVariant::fromValue(checkPoints));
    QVERIFY(ModelServerFixture::waitLoaded(model));
    QVERIFY(m_fixture.waitSubscribed({QStringLiteral("check_point_journal_changed")}));
    ModelSignals spies(&model);
    QSignalSpy newData(&model, &CheckPointJournalApiModel::newDataInserted);

    // The link drops; the passage happens before the link is back, so its notification reaches nobody.
    QVERIFY(m_fixture.server().dropWebSockets() > 0);
    const QJsonObject guard = m_fixture.demo().value("guards").toArray().at(0).toObject();
    const QJsonObject event =
        m_fixture.server().passage({{"client_id", guard.value("client_id")},
                                    {"check_point_id", checkPoints.at(0).toString(QUuid::WithoutBraces)}});
    QVERIFY2(!event.isEmpty(), qPrintable(m_fixture.server().errorString()));
    // The longer wait leaves room for reconnecting and for fetching what was missed.
    QTRY_COMPARE_WITH_TIMEOUT(model.get(0).value("eventId").toString(), event.value("id").toString(), 10000);
    // Applied like a notification: a new row on top, no reload.
    QCOMPARE(newData.count(), 1);
    // The limit holds here too: the new row on top replaces the oldest one.
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(spies.reset.count(), 0);
}

// A first load that fails because the server is down must be made up for by the model itself when
// the connection returns.
void TestModelNotifications::failedFirstLoadLoadsOnReconnect()
{
    GuestGroupModel model;
    QSignalSpy failed(&model, &VaroBaseApiTableModel::loadFailed);
    QSignalSpy refreshed(&model, &VaroBaseApiTableModel::refreshed);
    m_fixture.server().stop();
    // The load has to start with the link known to be down, so that the restart is seen as a
    // reconnection.
    QTRY_VERIFY_WITH_TIMEOUT(!VaroWebSocketConnection::globalInstance()->isConnected(), 10000);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    model.refresh();
    // The failure may be reported before the wait begins, so the spy is looked at first; waiting
    // then would need a second failure.
    QVERIFY(!failed.isEmpty() || failed.wait(5000));
    QCOMPARE(model.rowCount(), 0);

    QVERIFY2(m_fixture.server().restart(), qPrintable(m_fixture.server().errorString()));
    // The test does not call refresh() again, so this signal has to come from the model reacting
    // to the restored link.
    QVERIFY(refreshed.wait(15000));
    QVERIFY(model.rowCount() > 0);
    QVERIFY(model.lastError().isEmpty());
}

// The class with Q_OBJECT lives in this source file, so the generated moc code is included right
// after the main function.
QTEST_MAIN(TestModelNotifications)
#include "tst_modelnotifications.moc"

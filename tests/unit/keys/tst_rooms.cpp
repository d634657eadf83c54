// The rooms models on a real access-control database made by the test: the rooms of a floor a client may
// take keys of, with holders, open claims and busy rooms; a null floor and a null client; picking rooms and
// recording claims for them; hostile text unchanged.

#include "addingroomsmodel.h"
#include "localsettingsfolder.h"
#include "requireservice.h"
#include "roomsmodel.h"
#include "rydbconnect.h"
#include "skuddatabase.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
// Never reset, so the exact counts in nullClientIsEmptyWithoutAQuery hold because that test alone
// installs countingHandler, and does so once.
int roomQueryFailures = 0;
QtMessageHandler previousHandler = nullptr;

// Counts first and then forwards, so Qt Test's own handler still sees each message and
// QTest::ignoreMessage keeps working.
void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("error get rooms: ")))
        ++roomQueryFailures;
    previousHandler(type, context, message);
}

QVariant idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QStringList names(const QAbstractItemModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row, 0), Qt::UserRole + 2).toString());
    return result;
}
} // namespace

// The slots share one database filled in initTestCase, and Qt Test runs them in the order of
// declaration. That order matters: roomsOfAFloor expects room 102 to carry no claim, and
// savingRoomsRecordsClaims later writes one for it. A new test that writes needs its own floor, as
// in hostileNamesUnchanged, or a place after the tests that compare floor 1 exactly.
class TestRooms : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;
    SkudDatabase db_;
    QUuid building_;
    QUuid floor1_;
    QUuid floor2_;
    QUuid client_;
    QUuid holder_;
    QUuid freeRoom_;
    QUuid busyRoom_;
    QUuid claimedRoom_;

    // Counts claims whether open or ended, because event_date_end is not part of the condition.
    // Two claims for one room count as two.
    int claimsOf(const QUuid& client)
    {
        return SkudDatabase::scalar(db_.skud(),
                                    QStringLiteral("SELECT count(*) FROM skud.key_moving_journal"
                                                   " WHERE client_id = ? AND event_type_id = 2"),
                                    {idText(client)})
            .toInt();
    }

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_SERVICE(SkudDatabase::unavailableReason(false));
        QVERIFY(folder_.initialize());
        const QString failure = db_.create(false);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The settings describe the database just created, so create() has to succeed first.
        QVERIFY(folder_.write(db_.settings()));

        building_ = db_.addBuilding(QStringLiteral("Учебный корпус Б"), 102);
        const QUuid other = db_.addBuilding(QStringLiteral("Учебный корпус А"), 101);
        floor1_ = db_.addFloor(building_, QStringLiteral("1 этаж"));
        floor2_ = db_.addFloor(building_, QStringLiteral("2 этаж"));
        client_ = db_.addClient(QStringLiteral("Ключников"), QStringLiteral("Иван"), QString(), QString());
        holder_ = db_.addClient(QStringLiteral("Держатель"), QStringLiteral("Пётр"), QStringLiteral("Ильич"),
                                QString());
        // Floor 1: sorted by sort, then name. Two keys, one out: free. One key out: busy. A claim open.
        freeRoom_ = db_.addRoom(building_, floor1_, QStringLiteral("101"), 2);
        busyRoom_ = db_.addRoom(building_, floor1_, QStringLiteral("102"), 1);
        claimedRoom_ = db_.addRoom(building_, floor1_, QStringLiteral("103"), 1);
        // With sort 0 this room would come first on floor 1 if it were listed. The client is
        // granted the whole floor, yet the expected lists leave it out, since it has no key to
        // take.
        const QUuid noKeys = db_.addRoom(building_, floor1_, QStringLiteral("104 без ключей"), 0);
        const QUuid firstKey = db_.addKey(freeRoom_);
        db_.addKey(freeRoom_);
        db_.addMovement(1, freeRoom_, holder_, firstKey, 600);
        // The room's one key is created inside the call and handed out at once, so nothing is left
        // and the room is busy. Room 101 keeps one of its two keys.
        db_.addMovement(1, busyRoom_, holder_, db_.addKey(busyRoom_), 300);
        db_.addKey(claimedRoom_);
        db_.addMovement(2, claimedRoom_, client_, QUuid(), 60);
        Q_UNUSED(noKeys);
        // Floor 2, rooms on no floor, a room of another building, a room the client may not take.
        db_.addKey(db_.addRoom(building_, floor2_, QStringLiteral("201")));
        // Both rooms without a floor get the same sort, so the name decides their order.
        db_.addKey(db_.addRoom(building_, QUuid(), QStringLiteral("Спортзал"), 5));
        db_.addKey(db_.addRoom(building_, QUuid(), QStringLiteral("Актовый зал"), 5));
        // The client is granted this very room below, but it stands in the other building. Its
        // absence from the rooms on no floor shows that the model filters by building as well as
        // by rights.
        const QUuid elsewhere = db_.addRoom(other, QUuid(), QStringLiteral("Чужой"));
        db_.addKey(elsewhere);
        QVERIFY(db_.grantRooms(client_, floor1_));
        // No grant names floor 2, yet room 201 is expected for this client, so a grant on the
        // building has to reach the rooms on its floors.
        QVERIFY(db_.grantRooms(client_, building_));
        QVERIFY(db_.grantRooms(client_, elsewhere));
        // The holder may take the keys of floor 1 only.
        QVERIFY(db_.grantRooms(holder_, floor1_));
    }

    void cleanupTestCase()
    {
        // cleanupTestCase also runs after initTestCase has skipped or failed, when the connection
        // may not exist.
        if (QSqlDatabase::contains(RyDbConnect::mainConnectionName())) {
            // The false keeps database() from reopening a closed connection. The handle is a
            // temporary that dies with the statement, because removeDatabase must not run while a
            // handle for that name is held.
            QSqlDatabase::database(RyDbConnect::mainConnectionName(), false).close();
            QSqlDatabase::removeDatabase(RyDbConnect::mainConnectionName());
        }
    }

    void roomsOfAFloor()
    {
        RoomsModel model(building_);
        // The tester follows the model's signals through the later changes and reports a broken
        // model rule as a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "id"},
                                                            {258, "name"},
                                                            {259, "sort"},
                                                            {260, "building"},
                                                            {261, "floor"},
                                                            {262, "fio"},
                                                            {263, "inzayav"},
                                                            {264, "busy"}}));
        model.setFloorId(floor1_);
        QCOMPARE(model.rowCount(), 0); // no client yet
        model.setClientId(client_);
        // Sort goes before name: 102 and 103 have sort 1 and 101 has sort 2. The name settles the
        // tie.
        QCOMPARE(names(model), (QStringList{"102", "103", "101"}));
        const auto value = [&](int row, int role) {
            return model.data(model.index(row, 0), role);
        };
        QCOMPARE(value(0, 257).toUuid(), busyRoom_);
        QCOMPARE(value(0, 259).toLongLong(), 1);
        QCOMPARE(value(0, 260).toUuid(), building_);
        QCOMPARE(value(0, 261).toUuid(), floor1_);
        QCOMPARE(value(0, 262).toString(), QStringLiteral("Держатель П.И."));
        QCOMPARE(value(0, 263).toBool(), false);
        QCOMPARE(value(0, 264).toBool(), true);
        // The same role names the claimant when the room has an open claim and no key out. The
        // claim alone does not make the room busy.
        QCOMPARE(value(1, 262).toString(), QStringLiteral("Ключников И."));
        QCOMPARE(value(1, 263).toBool(), true);
        QCOMPARE(value(1, 264).toBool(), false);
        QCOMPARE(value(2, 264).toBool(), false); // one of two keys out
        // Role 265 is one past the last role, and row 3 is one past the last of rows 0 to 2. Both
        // must give an invalid QVariant.
        QVERIFY(!value(2, 265).isValid());
        QVERIFY(!model.data(model.index(3, 0), 257).isValid());

        // The holder's own rooms: floor 1 only.
        model.setClientId(holder_);
        QCOMPARE(names(model), (QStringList{"102", "103", "101"}));
        model.setFloorId(floor2_);
        QCOMPARE(model.rowCount(), 0);
    }

    void nullFloorListsRoomsOnNoFloor()
    {
        RoomsModel model;
        model.setZoneId(building_);
        model.setClientId(client_);
        QCOMPARE(names(model), (QStringList{"Актовый зал", "Спортзал"}));
        model.setFloorId(floor2_);
        QCOMPARE(names(model), (QStringList{"201"}));
        model.setFloorId(QUuid());
        QCOMPARE(names(model), (QStringList{"Актовый зал", "Спортзал"}));
    }

    void settersReloadBeforeTheySay()
    {
        RoomsModel model(building_);
        model.setFloorId(floor1_);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Starts at -1 to tell a signal that never came from one sent while the model was still
        // empty.
        int rowsWhenSaid = -1;
        connect(&model, &RoomsModel::clientIdChanged, this, [&] { rowsWhenSaid = model.rowCount(); });
        model.setClientId(client_);
        QCOMPARE(rowsWhenSaid, 3);
        QCOMPARE(reset.count(), 1);
        // The same client again must not reload, while refreshData() reloads although nothing
        // changed: the count goes 1, 1, 2.
        model.setClientId(client_);
        QCOMPARE(reset.count(), 1);
        model.refreshData();
        QCOMPARE(reset.count(), 2);
    }

    void nullClientIsEmptyWithoutAQuery()
    {
        RoomsModel model(building_);
        model.setFloorId(floor1_);
        model.setClientId(client_);
        QCOMPARE(model.rowCount(), 3);
        // With the rooms gone, a query would fail and be logged: the null client makes none.
        QVERIFY(SkudDatabase::exec(db_.skud(), QStringLiteral("ALTER FUNCTION skud.get_client_rooms(uuid)"
                                                              " RENAME TO gcr")));
        // No check stands between here and the return of the old handler. A failing QCOMPARE
        // leaves the slot at once, and the tests after it would then run with this handler and the
        // renamed function. The counts are therefore kept in locals and compared at the end.
        previousHandler = qInstallMessageHandler(countingHandler);
        model.setClientId(QUuid());
        const int afterNull = roomQueryFailures;
        model.refreshData();
        const int afterRefresh = roomQueryFailures;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^error get rooms: ")));
        // A real client does run the query, which now fails and takes the counter from 0 to 1.
        // This proves that the two zeros mean no query rather than a counter that does not work.
        model.setClientId(client_);
        qInstallMessageHandler(previousHandler);
        QVERIFY(SkudDatabase::exec(db_.skud(), QStringLiteral("ALTER FUNCTION skud.gcr(uuid)"
                                                              " RENAME TO get_client_rooms")));
        QCOMPARE(afterNull, 0);
        QCOMPARE(afterRefresh, 0);
        QCOMPARE(roomQueryFailures, 1);
        QCOMPARE(model.rowCount(), 0);
    }

    void pickingRooms()
    {
        AddingRoomsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{257, "id"}, {258, "name"}, {259, "sort"}}));
        QCOMPARE(model.summaryText(), QString());
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        // The NUL would cut the text if it passed through a C string, and %1 would be filled in if
        // the text served as a QString::arg() pattern.
        const QString withNul = QStringLiteral("Лаборатория ") + QChar(0) + QStringLiteral(" \\'\"%1");
        model.addRoom(a, QStringLiteral("101"), 3);
        model.addRoom(b, withNul, 1);
        // Already listed: the row stays as it was picked first.
        model.addRoom(a, QStringLiteral("другое имя"), 9);
        QCOMPARE(model.keysCount(), 2);
        QCOMPARE(model.rowCount(), 2);
        // The summary follows the order of picking, not the sort: 101 has sort 3 and still stands
        // before the room with sort 1.
        QCOMPARE(model.summaryText(), QStringLiteral("101, ") + withNul);
        QCOMPARE(model.data(model.index(1, 0), 258).toString(), withNul);
        QCOMPARE(model.data(model.index(0, 0), 257).toUuid(), a);
        QCOMPARE(model.data(model.index(0, 0), 259).toLongLong(), 3);
        QVERIFY(!model.data(model.index(0, 0), 260).isValid());

        // Not listed: nothing changes.
        model.removeRoom(QUuid::createUuid());
        QCOMPARE(model.keysCount(), 2);
        QCOMPARE(model.summaryText(), QStringLiteral("101, ") + withNul);
        model.removeRoom(a);
        QCOMPARE(model.summaryText(), withNul);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0), 257).toUuid(), b);
        model.removeRoom(b);
        model.removeRoom(b);
        QCOMPARE(model.keysCount(), 0);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.summaryText(), QString());
    }

    void savingRoomsRecordsClaims()
    {
        AddingRoomsModel model;
        const QUuid claimant = db_.addClient(QStringLiteral("Заявитель"), QString(), QString(), QString());
        // An empty list: nothing written, nothing listed.
        model.saveKeys(idText(claimant));
        QCOMPARE(claimsOf(claimant), 0);
        QCOMPARE(model.rowCount(), 0);

        model.addRoom(freeRoom_, QStringLiteral("101"), 2);
        model.addRoom(busyRoom_, QStringLiteral("102"), 1);
        model.saveKeys(idText(claimant));
        QCOMPARE(claimsOf(claimant), 2);
        QCOMPARE(model.keysCount(), 0);
        // The count alone does not show what was written: the rows must be for these two rooms,
        // name no key and still be open.
        QVERIFY(
            SkudDatabase::scalar(db_.skud(),
                                 QStringLiteral("SELECT count(*) = 2 FROM skud.key_moving_journal WHERE"
                                                " client_id = ? AND zones_id IN (?, ?) AND keys_id IS NULL"
                                                " AND event_date_end IS NULL"),
                                 {idText(claimant), idText(freeRoom_), idText(busyRoom_)})
                .toBool());
        // The claims show in the rooms of the floor.
        RoomsModel rooms(building_);
        rooms.setFloorId(floor1_);
        rooms.setClientId(client_);
        // Row 2 is room 101, from the order 102, 103, 101. One of its keys is also out with
        // another holder, so the check asks only that the text contains the claimant.
        QVERIFY(rooms.data(rooms.index(2, 0), 262).toString().contains(QStringLiteral("Заявитель")));
        QVERIFY(rooms.data(rooms.index(2, 0), 263).toBool());

        // A room that cannot be claimed (no such zone) is logged; the next one is still written.
        model.addRoom(QUuid::createUuid(), QStringLiteral("нет такой"), 0);
        model.addRoom(claimedRoom_, QStringLiteral("103"), 1);
        // An expected message that never comes fails the test, so this also proves the logging.
        // The pattern has [\s\S]* because a dot does not match line breaks.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^error get rooms: [\\s\\S]*, sql: ")));
        model.saveKeys(idText(claimant));
        // Two claims from before plus the one for room 103. The list is emptied although one room
        // failed, so that room is not kept for another try.
        QCOMPARE(claimsOf(claimant), 3);
        QCOMPARE(model.keysCount(), 0);
    }

    void hostileClientIdIsAValue()
    {
        AddingRoomsModel model;
        model.addRoom(freeRoom_, QStringLiteral("101"), 2);
        const int before = SkudDatabase::scalar(db_.skud(), QStringLiteral("SELECT count(*) FROM"
                                                                           " skud.key_moving_journal"))
                               .toInt();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^error get rooms: ")));
        // Pasted into the SQL text, this would close the quoted id and run the DELETE. As a value
        // it is merely not a uuid, so the insert fails and is logged.
        model.saveKeys(QStringLiteral("00000000-0000-0000-0000-000000000000'); DELETE FROM skud.keys; --"));
        QCOMPARE(
            SkudDatabase::scalar(db_.skud(), QStringLiteral("SELECT count(*) FROM skud.key_moving_journal"))
                .toInt(),
            before);
        QVERIFY(
            SkudDatabase::scalar(db_.skud(), QStringLiteral("SELECT count(*) > 0 FROM skud.keys")).toBool());
    }

    void hostileNamesUnchanged_data()
    {
        QTest::addColumn<QString>("hostile");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"кабинет\"");
        QTest::newRow("statement") << QStringLiteral("'); DROP TABLE skud.zones; --");
        QTest::newRow("backslashes") << QStringLiteral("a\\'b\\\\c");
        QTest::newRow("placeholders") << QStringLiteral("%1 ? :id $1 %s");
    }

    void hostileNamesUnchanged()
    {
        QFETCH(QString, hostile);
        // A new floor for each data row keeps the list at one room, whatever the earlier rows
        // added.
        const QUuid floor = db_.addFloor(building_, hostile);
        const QUuid roomId = db_.addRoom(building_, floor, hostile);
        const QUuid person = db_.addClient(hostile, hostile, hostile, hostile);
        db_.addMovement(1, roomId, person, db_.addKey(roomId), 10);
        QVERIFY(db_.grantRooms(person, roomId));
        RoomsModel model(building_);
        model.setFloorId(floor);
        model.setClientId(person);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0), 258).toString(), hostile);
        // The surname and a space come first, then the initials, as in "Держатель П.И.". The
        // initials are not compared here.
        QVERIFY(model.data(model.index(0, 0), 262).toString().startsWith(hostile + QLatin1Char(' ')));
    }
};

QTEST_GUILESS_MAIN(TestRooms)
#include "tst_rooms.moc"

// The key journal model and the key claim object on a real access-control database made by the test
// (tools/keys/sql/skud.sql on the test PostgreSQL): rows, colours, filters, counters and the new-claim
// signal; a claim loaded as its ids arrive, its photo cache, the decisions written; hostile text unchanged.

#include "keyclaimobject.h"
#include "keyjournalmodel.h"
#include "localsettingsfolder.h"
#include "requireservice.h"
#include "rydbconnect.h"
#include "skuddatabase.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

namespace {
// An SQL NULL comes back as an empty string, so a caller that expects a name fails on the
// comparison.
QString text(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    return SkudDatabase::scalar(db, sql, values).toString();
}

// The text form without braces serves both as a bound SQL value and as the id handed to a claim's
// setters.
QVariant idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Asks the model for a refresh and waits until its result is in.
bool refresh(KeyJournalModel& model)
{
    // wait() counts only a signal that arrives while it runs the event loop, so this relies on
    // refreshData() answering later and not from inside the call. After 10 seconds without an
    // answer the result is false.
    QSignalSpy refreshed(&model, &KeyJournalModel::refreshed);
    model.refreshData();
    return refreshed.wait(10000);
}
} // namespace

// One database and one scene serve all the tests, and Qt Test runs the slots in the order of
// declaration. The first tests compare complete row lists and counters with the scene; later ones
// add rows to the same building and therefore look only at their own rows, at the newest row or at
// differences. A new test that adds rows to this building belongs after those that compare
// complete lists.
class TestKeyJournal : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;
    SkudDatabase db_;
    // Photo cache folder named in the settings; QTemporaryDir deletes it with its files when the
    // test object goes.
    QTemporaryDir cache_;
    QUuid building_;
    QUuid otherBuilding_;
    QUuid floor_;
    QUuid guard_;

    // Rooms and keys of a building, one holder each, as the journal would show them.
    struct Scene
    {
        // claimRoom is the id of a room and claimRow that of a journal row; the others on this
        // line are ids of keys.
        QUuid issuedKey, claimRoom, claimRow, outdoorKey, movedKey, returnedKey, oldInHandKey;
        QUuid holder;
    };
    Scene scene_;

    // Needs building_ and floor_, so it can be used only after initTestCase() has set both.
    QUuid room(const QString& name) { return db_.addRoom(building_, floor_, name); }

    // Also called at the end of tests that pointed the cache elsewhere, so that the next test
    // finds the common settings again.
    bool writeSettings(const QByteArray& extra = QByteArray())
    {
        return folder_.write(db_.settings() + "[main]\nlocal_cash_path=" + cache_.path().toUtf8() + "\n" +
                             extra);
    }

    // Counts over the whole journal, rows of earlier tests included, so callers compare a count
    // taken before with one taken after.
    int journalRows(int eventType)
    {
        return SkudDatabase::scalar(db_.skud(),
                                    QStringLiteral("SELECT count(*) FROM skud.key_moving_journal"
                                                   " WHERE event_type_id = ?"),
                                    {eventType})
            .toInt();
    }

private slots:
    // Builds the scene that the list, filter and counter tests compare with. Rooms 201 to 207 each
    // get one key and a different history, so a room name is enough to recognise a row in the
    // results.
    void initTestCase()
    {
        VARO_REQUIRE_SERVICE(SkudDatabase::unavailableReason(false));
        QVERIFY(folder_.initialize());
        // create() reports failure as text, and an empty text means that the database is ready.
        const QString failure = db_.create(false);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(writeSettings());

        building_ = db_.addBuilding(QStringLiteral("Учебный корпус Б"), 102);
        otherBuilding_ = db_.addBuilding(QStringLiteral("Учебный корпус А"), 101);
        floor_ = db_.addFloor(building_, QStringLiteral("2 этаж"));
        // A random id with no client behind it: it is only written into decisions and compared
        // when read back.
        guard_ = QUuid::createUuid();
        // Everything below refers to these ids, so a failed insert is caught here and not as a
        // puzzling row list later.
        QVERIFY(!building_.isNull() && !otherBuilding_.isNull() && !floor_.isNull());

        Scene& s = scene_;
        s.holder = db_.addClient(QStringLiteral("Петров"), QStringLiteral("Иван"),
                                 QStringLiteral("Сергеевич"), QStringLiteral("+7 900 111-22-33"));
        const QUuid other = db_.addClient(QStringLiteral("Сидорова"), QStringLiteral("Анна"), QString(),
                                          QStringLiteral("+7 900 444-55-66"));
        // Issued 50 minutes ago, in hand.
        const QUuid room201 = room(QStringLiteral("201"));
        s.issuedKey = db_.addKey(room201);
        // The arguments are event type, room, client, key and age in seconds, here 3000 / 60 = 50
        // minutes. The types used in these tests are 1 issued, 2 claim, 3 granted, 4 handed on, 5
        // taken out, 7 cancelled and 8 returned.
        QVERIFY(!db_.addMovement(1, room201, s.holder, s.issuedKey, 3000).isNull());
        // An open claim, half an hour old.
        s.claimRoom = room(QStringLiteral("202"));
        db_.addKey(s.claimRoom);
        // A claim names a room but no key yet, hence the null id; the key made above still counts
        // among the keys of the building.
        s.claimRow = db_.addMovement(2, s.claimRoom, other, QUuid(), 1800);
        // A key taken out of the building ten minutes ago: the issue row is closed by the exit.
        const QUuid room203 = room(QStringLiteral("203"));
        s.outdoorKey = db_.addKey(room203);
        db_.addMovement(1, room203, other, s.outdoorKey, 5400);
        // The issue is 5400 seconds (90 minutes) old and the exit 600 seconds. Only the exit may
        // be listed, so room 203 appears once.
        db_.addMovement(5, room203, other, s.outdoorKey, 600);
        // A key handed on to someone else.
        const QUuid room204 = room(QStringLiteral("204"));
        s.movedKey = db_.addKey(room204);
        db_.addMovement(4, room204, s.holder, s.movedKey, 1200);
        // Returned yesterday: listed (within a month), not in hand.
        const QUuid room205 = room(QStringLiteral("205"));
        s.returnedKey = db_.addKey(room205);
        db_.addMovement(1, room205, other, s.returnedKey, 90000);
        // Issued 90000 seconds (25 hours) ago and returned 86400 seconds (24 hours) ago, so the
        // return is the later event.
        db_.addMovement(8, room205, other, s.returnedKey, 86400);
        // Returned two months ago: not listed. Issued two months ago and still out: listed.
        const QUuid room206 = room(QStringLiteral("206"));
        db_.addMovement(8, room206, other, db_.addKey(room206), 60 * 86400);
        const QUuid room207 = room(QStringLiteral("207"));
        s.oldInHandKey = db_.addKey(room207);
        // Slightly older than the return in room 206, yet this one must be listed: the age limit
        // does not hide a key that is still out.
        db_.addMovement(1, room207, s.holder, s.oldInHandKey, 61 * 86400);
        // Another building's key.
        const QUuid elsewhere = db_.addRoom(otherBuilding_, QUuid(), QStringLiteral("101"));
        // At 60 seconds this is the newest movement of all. If the model ignored the building,
        // room 101 would stand first in the list.
        db_.addMovement(1, elsewhere, s.holder, db_.addKey(elsewhere), 60);
    }

    // The main connection is shared by name and outlives the objects that used it, so it is closed
    // here, before db_ is destroyed. The check covers a run that stopped before it was opened.
    // Passing false avoids reopening it, and the temporary handle is gone before removeDatabase()
    // runs.
    void cleanupTestCase()
    {
        if (QSqlDatabase::contains(RyDbConnect::mainConnectionName())) {
            QSqlDatabase::database(RyDbConnect::mainConnectionName(), false).close();
            QSqlDatabase::removeDatabase(RyDbConnect::mainConnectionName());
        }
    }

    void rowsColoursAndCounters()
    {
        KeyJournalModel model;
        // Watches the model's signals and checks the rules of QAbstractItemModel as they arrive; a
        // broken rule fails this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCurrentZoneId(building_);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY(refresh(model));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.columnCount(), 4);
        // A valid parent has no columns, because the model is a flat table and not a tree.
        QCOMPARE(model.columnCount(model.index(0, 0)), 0);
        // 257 and 258 are Qt::UserRole + 1 and + 2, since UserRole is 256. The numbers are written
        // out because the loop below and other tests read by them.
        QCOMPARE(model.roleNames(),
                 (QHash<int, QByteArray>{{0, "name"}, {257, "colorType"}, {258, "phone"}}));

        // Newest first: exit (10 min), moved (20 min), claim (30 min), issue (50 min), returned (1 day),
        // issued 61 days ago and still in hand. Closed rows (the issues before the exit and the return) are
        // not listed.
        QStringList rooms;
        QStringList states;
        QList<int> colours;
        for (int row = 0; row < model.rowCount(); ++row) {
            rooms.append(model.data(model.index(row, 2)).toString());
            states.append(model.data(model.index(row, 3)).toString());
            // The colour is a role of the row, read here through the first column, and not a
            // column of its own.
            colours.append(model.data(model.index(row, 0), 257).toInt());
        }
        QCOMPARE(rooms, (QStringList{"203", "204", "202", "201", "205", "207"}));
        QCOMPARE(states.at(0), QStringLiteral("Вынесен из здания"));
        QCOMPARE(states.at(2), QStringLiteral("Заявка"));
        QCOMPARE(states.at(4), QStringLiteral("Сдан"));
        // Only two states stand out: 2 for the key taken out of the building (203) and 1 for the
        // open claim (202). A key handed on stays 0 like an issued one.
        QCOMPARE(colours, (QList<int>{2, 0, 1, 0, 0, 0}));

        // The surname stays whole and the other names shrink to initials. Without a patronymic
        // there is one initial and no stray dot.
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("Петров И.С."));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Сидорова А."));
        QCOMPARE(model.data(model.index(1, 0), 258).toString(), QStringLiteral("+7 900 111-22-33"));
        // The ids the desk acts on: the movement, and its key (none for a claim).
        QCOMPARE(QUuid::fromString(model.value(0, QStringLiteral("keys_id")).toString()), scene_.outdoorKey);
        QVERIFY(!QUuid::fromString(model.value(0, QStringLiteral("id")).toString()).isNull());
        QCOMPARE(model.value(2, QStringLiteral("keys_id")).toString(), QString());
        // A row just past the end gives an invalid value, so a caller whose selection is out of
        // date after a refresh gets nothing instead of a wrong id.
        QVERIFY(!model.value(model.rowCount(), QStringLiteral("id")).isValid());
        // Only the shape of the time, such as 01.02.2024 10:20:30, is checked, because the value
        // depends on when the test runs.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(model.data(model.index(0, 0)).toString())
                    .hasMatch());
        QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
        // index() past the end gives an invalid index, and data() has to answer that with an
        // invalid value.
        QVERIFY(!model.data(model.index(model.rowCount(), 0)).isValid());

        // Keys of the building: 201 to 207.
        QCOMPARE(model.cntAll(), 7);
        QCOMPARE(model.cntHand(), 4); // 201 issued, 203 out, 204 moved, 207 issued
        QCOMPARE(model.cntMoved(), 1);
        QCOMPARE(model.cntZayav(), 1);
    }

    void filters_data()
    {
        QTest::addColumn<bool>("inHand");
        QTest::addColumn<bool>("outdoor");
        QTest::addColumn<QStringList>("rooms");
        QTest::newRow("none") << false << false << QStringList{"203", "204", "202", "201", "205", "207"};
        // The claim (202) and the returned key (205) drop out. The four rooms left are the same
        // four that cntHand counts.
        QTest::newRow("in hand") << true << false << QStringList{"203", "204", "201", "207"};
        QTest::newRow("outdoor") << false << true << QStringList{"203"};
        // A key out of the building is also in hand, as 203 in both lists shows, so the two
        // filters together give the shorter list.
        QTest::newRow("both: only outdoor") << true << true << QStringList{"203"};
    }

    void filters()
    {
        QFETCH(bool, inHand);
        QFETCH(bool, outdoor);
        QFETCH(QStringList, rooms);
        KeyJournalModel model;
        model.setCurrentZoneId(building_);
        QSignalSpy inHandChanged(&model, &KeyJournalModel::isOnlyInHandChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setIsOnlyInHand(inHand);
        // The repeated call must be silent, so one real change gives one signal. In the rows with
        // false even the first call changes nothing, because the filter is off from the start.
        model.setIsOnlyInHand(inHand);
        model.setIsOnlyOutdoor(outdoor);
        QCOMPARE(inHandChanged.count(), inHand ? 1 : 0);
        QCOMPARE(reset.count(), 0); // the setters do not refresh
        QVERIFY(refresh(model));
        QStringList listed;
        for (int row = 0; row < model.rowCount(); ++row) {
            listed.append(model.data(model.index(row, 2)).toString());
            // With a filter the fourth column is the phone.
            const QString fourth = model.data(model.index(row, 3)).toString();
            // The phone is also available as role 258 whatever the filter, which gives a value to
            // compare the fourth column with in both modes.
            if (inHand || outdoor)
                QCOMPARE(fourth, model.data(model.index(row, 0), 258).toString());
            else
                QVERIFY(fourth != model.data(model.index(row, 0), 258).toString());
        }
        QCOMPARE(listed, rooms);
    }

    // Follows the claim counter through three steps: an unchanged refresh, a second claim, and
    // that claim decided. The signal must mark a rise in the count, not the mere presence of
    // claims. The test expects exactly the one open claim of the scene at its start.
    void newZayavOnceForASecondClaim()
    {
        KeyJournalModel model;
        model.setCurrentZoneId(building_);
        // A limit of 100 ms lets the model's own timer refresh several times within the waits
        // below; refreshData() is called only once, for the first fill.
        model.setMaxTimeTimeoutMs(100);
        QSignalSpy newZayav(&model, &KeyJournalModel::newZayav);
        QSignalSpy cntZayavChanged(&model, &KeyJournalModel::cntZayavChanged);
        QVERIFY(refresh(model));
        QCOMPARE(model.cntZayav(), 1);
        // The first fill raises the count from 0 to 1 and may signal on the way, so the spies
        // start again from zero here.
        newZayav.clear();
        cntZayavChanged.clear();

        // The timer started by the first fill refreshes without a change: nothing new, and the rows are left
        // as they are.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy refreshed(&model, &KeyJournalModel::refreshed);
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(newZayav.count(), 0);
        QCOMPARE(reset.count(), 0);

        const QUuid claimant =
            db_.addClient(QStringLiteral("Новиков"), QStringLiteral("Олег"), QString(), QString());
        const QUuid second =
            db_.addMovement(2, db_.addRoom(building_, floor_, QStringLiteral("208")), claimant, QUuid(), 1);
        QVERIFY(!second.isNull());
        // No refresh is asked for: the timer has to find the new row by itself.
        QVERIFY(newZayav.wait(5000));
        QCOMPARE(model.cntZayav(), 2);
        QCOMPARE(cntZayavChanged.count(), 1);
        // Further refreshes find the same two claims.
        refreshed.clear();
        // Two more rounds with both claims still open: a model that signalled whenever it saw a
        // claim would push the count past 1.
        QVERIFY(refreshed.wait(5000));
        QVERIFY(refreshed.wait(5000));
        QCOMPARE(newZayav.count(), 1);

        // A claim decided: the count falls without a signal of a new claim.
        QVERIFY(
            SkudDatabase::exec(db_.skud(),
                               QStringLiteral("INSERT INTO skud.key_moving_journal (event_type_id, zones_id,"
                                              " client_id, last_journal_id) SELECT 7, zones_id, client_id, id"
                                              " FROM skud.key_moving_journal WHERE id = ?"),
                               {idText(second)}));
        // The insert is the only thing done, so the decision row alone must make the claim stop
        // counting. The macro polls while the timer refreshes, and the single claim of the scene
        // is left as it was.
        QTRY_COMPARE_WITH_TIMEOUT(model.cntZayav(), 1, 5000);
        QCOMPARE(newZayav.count(), 1);
    }

    // Both tables are renamed so that the model's queries fail, then a refresh has to finish all
    // the same and leave the model empty instead of showing old rows.
    void failedQueriesLogAndEmpty()
    {
        KeyJournalModel model;
        model.setCurrentZoneId(building_);
        QVERIFY(refresh(model));
        // Without rows at this point, the empty model at the end would prove nothing.
        QVERIFY(model.rowCount() > 0);
        QVERIFY(SkudDatabase::exec(db_.skud(),
                                   QStringLiteral("ALTER TABLE skud.key_moving_journal RENAME TO kmj")));
        QVERIFY(SkudDatabase::exec(db_.skud(), QStringLiteral("ALTER TABLE skud.keys RENAME TO k")));
        // One message is expected for each of three failing queries. Qt Test fails the test if an
        // announced message does not come, so a query that stopped logging would be noticed.
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("^error get keys: [\\s\\S]*, sql: ")));
        QVERIFY(refresh(model));
        // The names are put back before the comparisons below, because a failed QCOMPARE leaves
        // the slot at once and later tests would find no tables.
        QVERIFY(SkudDatabase::exec(db_.skud(),
                                   QStringLiteral("ALTER TABLE skud.kmj RENAME TO key_moving_journal")));
        QVERIFY(SkudDatabase::exec(db_.skud(), QStringLiteral("ALTER TABLE skud.k RENAME TO keys")));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.cntAll(), 0);
        QCOMPARE(model.cntZayav(), 0);
    }

    // A claim is loaded from two ids that arrive one at a time, as property bindings would set
    // them. The setters load at once, with no event loop between the call and the check, and a
    // pair that does not belong together leaves the claim empty.
    void claimLoadedAsItsIdsArrive()
    {
        const QUuid claimant = db_.addClient(QStringLiteral("Орлова"), QStringLiteral("Мария"),
                                             QStringLiteral("Петровна"), QString());
        const QUuid roomA = db_.addRoom(building_, floor_, QStringLiteral("301"));
        const QUuid keyA = db_.addKey(roomA, QStringLiteral("ключ у вахтёра"));
        const QUuid claimA = db_.addMovement(2, roomA, claimant, QUuid(), 60);
        const QUuid roomB = db_.addRoom(building_, floor_, QStringLiteral("302"));
        const QUuid keyB = db_.addKey(roomB, QStringLiteral("второй ключ"));
        const QUuid claimB = db_.addMovement(2, roomB, claimant, QUuid(), 30);

        KeyClaimObject claim;
        QSignalSpy fioChanged(&claim, &KeyClaimObject::fullFioChanged);
        QSignalSpy roomChanged(&claim, &KeyClaimObject::roomIdChanged);
        QStringList fioWhenJournalIdSaid;
        // Records the name as a listener sees it at the moment of the signal. On the change from
        // claim A to claim B it must already be empty; the old name here would mean that the
        // signal came before the load.
        connect(&claim, &KeyClaimObject::journalIdChanged, this,
                [&] { fioWhenJournalIdSaid.append(claim.fullFio()); });

        // The journal id alone finds no claim: nothing to say yet.
        claim.setJournalId(idText(claimA));
        QCOMPARE(claim.fullFio(), QString());
        QCOMPARE(fioChanged.count(), 0);
        claim.setKeyId(idText(keyA));
        QCOMPARE(claim.fullFio(), QStringLiteral("Орлова Мария Петровна"));
        QCOMPARE(claim.keyName(), QStringLiteral("301"));
        // The message is the text stored with the key, given as the last argument of addKey()
        // above.
        QCOMPARE(claim.message(), QStringLiteral("ключ у вахтёра"));
        QCOMPARE(claim.roomId().toUuid(), roomA);
        QCOMPARE(claim.clientId().toUuid(), claimant);
        QCOMPARE(fioChanged.count(), 1);

        // The next claim, its ids set one by one: loaded twice, the first time with a key of another room.
        claim.setJournalId(idText(claimB));
        // Claim B is for room 302 while the key still belongs to 301, so nothing matches and the
        // data of claim A is cleared instead of staying on show.
        QCOMPARE(claim.fullFio(), QString());
        QVERIFY(!claim.roomId().isValid());
        claim.setKeyId(idText(keyB));
        QCOMPARE(claim.keyName(), QStringLiteral("302"));
        QCOMPARE(claim.message(), QStringLiteral("второй ключ"));
        // Three changes so far: filled with claim A, emptied by the mismatched pair, filled with
        // claim B.
        QCOMPARE(fioChanged.count(), 3);
        QCOMPARE(roomChanged.count(), 3);
        // Loaded before the id said it changed.
        QCOMPARE(fioWhenJournalIdSaid, (QStringList{QString(), QString()}));

        // Setting the same id again loads nothing.
        claim.setKeyId(idText(keyB));
        QCOMPARE(fioChanged.count(), 3);
    }

    // Follows a photo from the database into the cache file, then through a second load, a
    // claimant without a photo and a cache folder that cannot be made.
    void photoCachedAndReused()
    {
        const QUuid claimant =
            db_.addClient(QStringLiteral("Белов"), QStringLiteral("Пётр"), QString(), QString());
        const QUuid roomA = db_.addRoom(building_, floor_, QStringLiteral("401"));
        const QUuid key = db_.addKey(roomA);
        const QUuid claimRow = db_.addMovement(2, roomA, claimant, QUuid(), 60);
        // The explicit length keeps the zero byte, so a copy that treated the image as text would
        // come out shorter.
        const QByteArray png("\x89PNG\r\n\x1a\n first \x00\xff", 16);
        // The id of the photo row is needed because it names the cache file, as the path below
        // shows.
        const QUuid photo = SkudDatabase::scalar(db_.skud(),
                                                 QStringLiteral("INSERT INTO skud.photo (client_id, image)"
                                                                " VALUES (?, ?) RETURNING id"),
                                                 {idText(claimant), png})
                                .toUuid();
        QVERIFY(!photo.isNull());
        const QString cached =
            QDir(cache_.path())
                .filePath(QStringLiteral("photo/%1.png").arg(photo.toString(QUuid::WithoutBraces)));

        {
            // The inner scope ends this object before the image changes, so the second load is
            // made by a fresh one and can only find the photo on disk or in the database.
            KeyClaimObject claim;
            claim.setJournalId(idText(claimRow));
            claim.setKeyId(idText(key));
            QCOMPARE(claim.photoPath(), cached);
            QCOMPARE(claim.photoUrl(), QUrl::fromLocalFile(cached));
            QFile file(cached);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), png);
        }
        // Changed in the database since: the cached file is still used as it is.
        QVERIFY(SkudDatabase::exec(db_.skud(), QStringLiteral("UPDATE skud.photo SET image = ? WHERE id = ?"),
                                   {QByteArray("changed"), idText(photo)}));
        KeyClaimObject claim;
        // The ids come in the opposite order this time; the claim loads when the pair is complete,
        // whichever comes last.
        claim.setKeyId(idText(key));
        claim.setJournalId(idText(claimRow));
        QCOMPARE(claim.photoPath(), cached);
        QFile file(cached);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is found by the id of the photo row alone, so new bytes under the same id are
        // not noticed. A photo stored as a new row has a new id and so a new file.
        QCOMPARE(file.readAll(), png);

        // A claimant without a photo: the path stays, the URL is emptied.
        const QUuid plain =
            db_.addClient(QStringLiteral("Без"), QStringLiteral("Фото"), QString(), QString());
        const QUuid roomB = db_.addRoom(building_, floor_, QStringLiteral("402"));
        const QUuid keyB = db_.addKey(roomB);
        const QUuid claimB = db_.addMovement(2, roomB, plain, QUuid(), 60);
        claim.setKeyId(idText(keyB));
        claim.setJournalId(idText(claimB));
        // With no patronymic there must be no space left at the end of the name.
        QCOMPARE(claim.fullFio(), QStringLiteral("Без Фото"));
        QCOMPARE(claim.photoPath(), cached);
        QCOMPARE(claim.photoUrl(), QUrl());

        // A cache that cannot be written: logged, no path.
        QVERIFY(SkudDatabase::exec(db_.skud(),
                                   QStringLiteral("INSERT INTO skud.photo (client_id, image) VALUES (?, ?)"),
                                   {idText(plain), png}));
        // A plain file stands where the folder should be, so creating photo/ below it fails for
        // any account, even one that file permissions would not stop.
        const QString blocker = QDir(cache_.path()).filePath(QStringLiteral("not-a-folder"));
        QFile block(blocker);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        QVERIFY(folder_.write(db_.settings() + "[main]\nlocal_cash_path=" + blocker.toUtf8() + "\n"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("can't create the photo cache folder")));
        // The load goes on after the folder warning and tries to open the file, so two messages
        // are expected, a warning and then a critical one.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
                                                "^can't opn file to write: [\\s\\S]*, error: ")));
        KeyClaimObject blocked;
        blocked.setKeyId(idText(keyB));
        blocked.setJournalId(idText(claimB));
        QCOMPARE(blocked.photoPath(), QString());
        QCOMPARE(blocked.photoUrl(), QUrl());
        // Later tests load claims too and need the working cache folder back.
        QVERIFY(writeSettings());
    }

    // Sets no cache folder and points the user's cache location at a temporary one, then loads the
    // same claim twice to check where the photo lands and who may read the folder.
    void photoCacheIsTheUsersOwnByDefault()
    {
        // No cache folder set: the user's own cache folder, never a shared one another account could fill.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldCacheHome = qgetenv("XDG_CACHE_HOME");
        // Runs on every way out of the slot, a failed check included, so neither the changed
        // variable nor the shortened settings reach the next test.
        const auto restore = qScopeGuard([this, oldCacheHome] {
            qputenv("XDG_CACHE_HOME", oldCacheHome);
            QVERIFY(writeSettings());
        });
        // QStandardPaths takes the user's cache folder from this variable on Linux, so the real
        // cache of whoever runs the test is not touched.
        qputenv("XDG_CACHE_HOME", home.path().toUtf8());
        QVERIFY(folder_.write(db_.settings()));

        const QUuid claimant =
            db_.addClient(QStringLiteral("Орлов"), QStringLiteral("Пётр"), QString(), QString());
        const QUuid roomA = db_.addRoom(building_, floor_, QStringLiteral("601"));
        const QUuid key = db_.addKey(roomA);
        const QUuid claimRow = db_.addMovement(2, roomA, claimant, QUuid(), 60);
        const QByteArray png("\x89PNG\r\n\x1a\n own \x00\xfe", 14);
        QVERIFY(SkudDatabase::exec(db_.skud(),
                                   QStringLiteral("INSERT INTO skud.photo (client_id, image) VALUES (?, ?)"),
                                   {idText(claimant), png}));
        // Together the two masks cover the owner, group and other bits. permissions() also reports
        // separate flags for the current user, which have to be masked out before comparing.
        constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // Made for the user alone; then, opened to all by someone since, made private again.
        for (const bool widenedSince : {false, true}) {
            KeyClaimObject claim;
            claim.setJournalId(idText(claimRow));
            claim.setKeyId(idText(key));
            const QFileInfo cached(claim.photoPath());
            // The slash matters: without it a neighbouring folder whose name merely begins with
            // the same text would pass.
            QVERIFY2(
                cached.absoluteFilePath().startsWith(QDir(home.path()).absolutePath() + QLatin1Char('/')),
                qPrintable(cached.absoluteFilePath()));
            QCOMPARE(cached.dir().dirName(), QStringLiteral("photo"));
            QFile file(cached.absoluteFilePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), png);
            const QFileInfo folder(cached.absolutePath());
            QCOMPARE(folder.ownerId(), uint(::geteuid()));
            QCOMPARE(folder.permissions() & (ownerOnly | others), ownerOnly);
            // After the first pass the folder is opened to others for reading, 0705 in octal. The
            // second pass then expects 0700 again, although the photo is already cached and need
            // not be written.
            if (!widenedSince)
                QVERIFY(QFile::setPermissions(folder.absoluteFilePath(),
                                              ownerOnly | QFile::ReadOther | QFile::ExeOther));
        }
    }

    void decisionsWriteTheirEvent_data()
    {
        QTest::addColumn<bool>("grant");
        QTest::addColumn<int>("eventType");
        QTest::newRow("save: granted") << true << 3;
        QTest::newRow("cancel") << false << 7;
    }

    // Loads a claim, decides it one way or the other and reads the result from the database: one
    // new row that answers the claim, the state of the key, and the claim row closed.
    void decisionsWriteTheirEvent()
    {
        QFETCH(bool, grant);
        QFETCH(int, eventType);
        const QUuid claimant =
            db_.addClient(QStringLiteral("Решение"), QStringLiteral("Ждёт"), QString(), QString());
        // Gives room 503 or 507, so the two data rows do not meet in the same room.
        const QUuid roomA = db_.addRoom(building_, floor_, QStringLiteral("50%1").arg(eventType));
        const QUuid key = db_.addKey(roomA);
        const QUuid claimRow = db_.addMovement(2, roomA, claimant, QUuid(), 60);
        KeyClaimObject claim;
        // This id is not needed to load the claim; it is stored in the decision row as vezudede_id
        // and compared with guard_ below.
        claim.setVezudedeId(idText(guard_));
        claim.setJournalId(idText(claimRow));
        claim.setKeyId(idText(key));
        QSignalSpy anyChange(&claim, &KeyClaimObject::fullFioChanged);
        const int before = journalRows(eventType);
        grant ? claim.saveClaim() : claim.cancelClaim();
        QCOMPARE(journalRows(eventType), before + 1);
        // Deciding neither reloads nor clears the object: the name stays as loaded and no change
        // is signalled.
        QCOMPARE(anyChange.count(), 0);
        QCOMPARE(claim.keyName(), QStringLiteral("50%1").arg(eventType));

        QSqlQuery row;
        // The key was made for this run, so key and event type together can match only the row
        // just written.
        QVERIFY(SkudDatabase::exec(db_.skud(),
                                   QStringLiteral("SELECT zones_id, client_id, last_journal_id, vezudede_id,"
                                                  " event_date_end IS NULL FROM skud.key_moving_journal"
                                                  " WHERE keys_id = ? AND event_type_id = ?"),
                                   {idText(key), eventType}, &row));
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toUuid(), roomA);
        QCOMPARE(row.value(1).toUuid(), claimant);
        // last_journal_id ties the decision to the claim it answers.
        QCOMPARE(row.value(2).toUuid(), claimRow);
        QCOMPARE(row.value(3).toUuid(), guard_);
        QVERIFY(row.value(4).toBool());
        // A grant hands the key over; a cancellation leaves it where it was (on the board here).
        QCOMPARE(SkudDatabase::scalar(db_.skud(),
                                      QStringLiteral("SELECT event_type_id FROM skud.keys WHERE id = ?"),
                                      {idText(key)})
                     .toInt(),
                 grant ? 3 : 8);
        // The claim is no longer open.
        QVERIFY(SkudDatabase::scalar(
                    db_.skud(),
                    QStringLiteral("SELECT event_date_end IS NOT NULL FROM skud.key_moving_journal"
                                   " WHERE id = ?"),
                    {idText(claimRow)})
                    .toBool());
    }

    void claimOfNothingWritesNothing()
    {
        // A claim that was not found: the database refuses a decision that answers no claim, and says so.
        KeyClaimObject claim;
        claim.setJournalId(idText(QUuid::createUuid()));
        const int before = journalRows(3);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^error save claim journal data: ")));
        // The key and room were not set either, so the refusal must come back as false and the row
        // count must stay as it was.
        QVERIFY(!claim.saveClaim());
        QCOMPARE(journalRows(3), before);
    }

    // Each text is aimed at a different layer: SQL quoting, a whole injected statement, escape
    // sequences, the placeholder styles of QString::arg(), Qt and PostgreSQL, and the format()
    // function of PostgreSQL.
    void hostileTextUnchanged_data()
    {
        QTest::addColumn<QString>("hostile");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"Д'Артаньян\"");
        QTest::newRow("statement") << QStringLiteral("'); DROP TABLE skud.keys; --");
        QTest::newRow("backslashes") << QStringLiteral("a\\'b\\\\c\\n");
        QTest::newRow("placeholders") << QStringLiteral("%1 %2 ? :id $1");
        QTest::newRow("format") << QStringLiteral("%s %I %L");
    }

    void hostileTextUnchanged()
    {
        QFETCH(QString, hostile);
        const QUuid claimant = db_.addClient(hostile, hostile, hostile, hostile);
        QVERIFY(!claimant.isNull());
        const QUuid roomA = db_.addRoom(building_, floor_, hostile);
        const QUuid key = db_.addKey(roomA, hostile);
        // Age 0 makes this the newest movement, so it stands in row 0 above the rows left by
        // earlier tests and by earlier data rows.
        const QUuid claimRow = db_.addMovement(2, roomA, claimant, QUuid(), 0);

        KeyJournalModel model;
        model.setCurrentZoneId(building_);
        QVERIFY(refresh(model));
        QVERIFY(model.rowCount() > 0);
        QCOMPARE(model.data(model.index(0, 2)).toString(), hostile);
        QCOMPARE(model.data(model.index(0, 0), 258).toString(), hostile);
        // Only the surname and the space after it are checked, since the initials taken from such
        // a text are of no interest here.
        QVERIFY(model.data(model.index(0, 1)).toString().startsWith(hostile + QLatin1Char(' ')));

        KeyClaimObject claim;
        claim.setJournalId(idText(claimRow));
        claim.setKeyId(idText(key));
        QCOMPARE(claim.fullFio(), QStringList({hostile, hostile, hostile}).join(QLatin1Char(' ')).trimmed());
        QCOMPARE(claim.keyName(), hostile);
        QCOMPARE(claim.message(), hostile);

        // Hostile ids from a caller are values, never SQL: refused and logged, and every table is still
        // there.
        KeyClaimObject forged;
        // Announced before the call because the setter queries at once. None of these texts is a
        // uuid, so the database rejects the value itself.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^error get claim journal data: ")));
        forged.setJournalId(hostile);
        // to_regclass() gives NULL for a table that does not exist, which text() turns into an
        // empty string, so a dropped table fails the comparison instead of raising an SQL error.
        QCOMPARE(text(db_.skud(), QStringLiteral("SELECT to_regclass('skud.keys')::text")),
                 QStringLiteral("skud.keys"));
    }
};

QTEST_GUILESS_MAIN(TestKeyJournal)
#include "tst_keyjournal.moc"

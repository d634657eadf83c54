// The exit monitor's pass on a real access-control database and the legacy access journal's stand-in, reached
// through Qt's ODBC driver and PostgreSQL's ODBC driver with the very query the legacy server gets: who is
// announced and written as gone or returned, which passes are ignored, the text of both sections, hostile
// names unchanged, and a timer tick during a running pass.

#include "checkedcall.h"
#include "localsettingsfolder.h"
#include "outputmonitoringthread.h"
#include "requireservice.h"
#include "skuddatabase.h"
#include "testtimeout.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
int legacyConnects = 0;
QtMessageHandler previousHandler = nullptr;

// Counts attempts to reach the legacy database (they fail and are logged while it points nowhere).
void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QStringLiteral("the legacy database")))
        ++legacyConnects;
    previousHandler(type, context, message);
}

QVariant idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

constexpr int minute = 60;
constexpr int day = 86400;
} // namespace

class TestOutputMonitoring : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;
    SkudDatabase db_;
    qint64 nextCode_ = 500;
    qint64 nextLegacyId_ = 9000;

    // A building in both databases: its zone, its legacy code, a checkpoint into it with an entry and an exit
    // door. Returns the building; *inDoor and *outDoor get the doors.
    struct Building
    {
        QUuid id;
        qint64 code = 0;
        qint64 inDoor = 0;
        qint64 outDoor = 0;
    };

    Building addBuilding(const QString& checkpoint = QStringLiteral("Главный вход"))
    {
        Building b;
        b.code = ++nextCode_;
        b.id = db_.addBuilding(QStringLiteral("Корпус %1").arg(b.code), b.code);
        b.inDoor = b.code * 10 + 1;
        b.outDoor = b.code * 10 + 2;
        const QSqlDatabase legacy = db_.legacy();
        SkudDatabase::exec(legacy, QStringLiteral("INSERT INTO dbo.Zones (Id, Name) VALUES (?, ?)"),
                           {b.code, QStringLiteral("Корпус %1").arg(b.code)});
        SkudDatabase::exec(
            legacy, QStringLiteral("INSERT INTO dbo.ChkPoint (Id, Description, EnterZone) VALUES (?, ?, ?)"),
            {b.code, checkpoint, b.code});
        SkudDatabase::exec(
            legacy,
            QStringLiteral(
                "INSERT INTO dbo.door (Id, ChkPointId, Direction) VALUES (?, ?, true), (?, ?, false)"),
            {b.inDoor, b.code, b.outDoor, b.code});
        return b;
    }

    struct Holder
    {
        QUuid id;
        qint64 legacyId = 0;
        QUuid key;
        QUuid room;
    };

    // A person with a key of a new room of the building; keyState 0 leaves the key on the board, 1 issues it
    // keyAge seconds ago, 5 issues it earlier and writes it out of the building keyAge seconds ago.
    Holder addHolder(const Building& b, int keyState, int keyAge,
                     const QString& surname = QStringLiteral("Петров"),
                     const QString& room = QStringLiteral("301"))
    {
        Holder h;
        h.legacyId = ++nextLegacyId_;
        h.id = db_.addClient(surname, QStringLiteral("Иван"), QStringLiteral("Сергеевич"),
                             QStringLiteral("+7 900 %1").arg(h.legacyId), h.legacyId);
        h.room = db_.addRoom(b.id, QUuid(), room);
        h.key = db_.addKey(h.room);
        SkudDatabase::exec(db_.legacy(), QStringLiteral("INSERT INTO dbo.Client (Id, Name) VALUES (?, ?)"),
                           {h.legacyId, surname});
        if (keyState == 1)
            db_.addMovement(1, h.room, h.id, h.key, keyAge);
        if (keyState == 5) {
            db_.addMovement(1, h.room, h.id, h.key, keyAge + 3600);
            db_.addMovement(5, h.room, h.id, h.key, keyAge);
        }
        return h;
    }

    void addPass(const Holder& h, qint64 door, int age)
    {
        QVERIFY(
            SkudDatabase::exec(db_.legacy(),
                               QStringLiteral("INSERT INTO dbo.journal (ClientId, NumDoor, AttemptDate)"
                                              " VALUES (?, ?, localtimestamp - make_interval(secs => ?))"),
                               {h.legacyId, door, age}));
    }

    // The line the pass should announce for the holder's latest pass.
    QString line(const Holder& h, bool returned, const QString& surname = QStringLiteral("Петров"),
                 const QString& room = QStringLiteral("301"),
                 const QString& checkpoint = QStringLiteral("Главный вход"))
    {
        const QString time = SkudDatabase::scalar(db_.legacy(),
                                                  QStringLiteral("SELECT to_char(max(AttemptDate), 'HH24:MI')"
                                                                 " FROM dbo.journal WHERE ClientId = ?"),
                                                  {h.legacyId})
                                 .toString();
        return QStringLiteral("%1 Иван Сергеевич (+7 900 %2) %3 с ключом %4 в %5 через %6")
            .arg(surname, QString::number(h.legacyId),
                 returned ? QStringLiteral("вернулся") : QStringLiteral("вышел"), room, time, checkpoint);
    }

    int movements(const Holder& h, int eventType)
    {
        return SkudDatabase::scalar(db_.skud(),
                                    QStringLiteral("SELECT count(*) FROM skud.key_moving_journal"
                                                   " WHERE keys_id = ? AND event_type_id = ?"),
                                    {idText(h.key), eventType})
            .toInt();
    }

    // One pass for the building; the announcements it made.
    QStringList runPass(const QUuid& building)
    {
        OutputMonitoringThread thread;
        thread.setCurrentZoneId(building);
        QSignalSpy announced(&thread, &OutputMonitoringThread::newOtputPeople);
        QSignalSpy finished(&thread, &QThread::finished);
        thread.start();
        if (!finished.wait(30000))
            return {QStringLiteral("(the pass did not end)")};
        QStringList texts;
        for (const QList<QVariant>& arguments : std::as_const(announced))
            texts.append(arguments.at(0).toString());
        return texts;
    }

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_SERVICE(SkudDatabase::unavailableReason(true));
        QVERIFY(folder_.initialize());
        const QString failure = db_.create(true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(folder_.write(db_.settings()));
    }

    void noKeysInHandNeedNoLegacyDatabase()
    {
        const Building b = addBuilding();
        const Holder h = addHolder(b, 0, 0);
        VARO_CHECKED(addPass(h, b.outDoor, 30 * minute));
        // The legacy database points nowhere: a connection attempt would be logged.
        QVERIFY(folder_.write(db_.settings() + "[legacy_database]\nname=no_such_database\n"));
        previousHandler = qInstallMessageHandler(countingHandler);
        const QStringList texts = runPass(b.id);
        qInstallMessageHandler(previousHandler);
        QVERIFY(folder_.write(db_.settings()));
        QCOMPARE(texts, QStringList());
        QCOMPARE(legacyConnects, 0);
        QCOMPARE(movements(h, 5), 0);
    }

    void pass_data()
    {
        QTest::addColumn<int>("keyState");
        QTest::addColumn<int>("keyAge");
        QTest::addColumn<bool>("passIn");
        QTest::addColumn<int>("passAge");
        QTest::addColumn<bool>("otherBuilding");
        QTest::addColumn<int>("written");

        QTest::newRow("out 10 minutes: not yet") << 1 << 2 * 3600 << false << 10 * minute << false << 0;
        QTest::newRow("out past the limit: gone") << 1 << 2 * 3600 << false << 16 * minute << false << 5;
        QTest::newRow("in hand, passed in: nothing") << 1 << 2 * 3600 << true << 30 * minute << false << 0;
        QTest::newRow("out of the building, passed in: returned")
            << 5 << 20 * minute << true << minute << false << 6;
        QTest::newRow("out of the building, passed out: nothing")
            << 5 << 20 * minute << false << minute << false << 0;
        QTest::newRow("pass older than three days") << 1 << 5 * day << false << 4 * day << false << 0;
        QTest::newRow("pass through another building") << 1 << 2 * 3600 << false << 30 * minute << true << 0;
        QTest::newRow("exit before the key's last movement")
            << 1 << 10 * minute << false << 20 * minute << false << 0;
        QTest::newRow("entry before the key's last movement")
            << 5 << 5 * minute << true << 10 * minute << false << 0;
    }

    void pass()
    {
        QFETCH(int, keyState);
        QFETCH(int, keyAge);
        QFETCH(bool, passIn);
        QFETCH(int, passAge);
        QFETCH(bool, otherBuilding);
        QFETCH(int, written);

        const Building b = addBuilding();
        const Building other = addBuilding(QStringLiteral("Вход другого корпуса"));
        const Holder h = addHolder(b, keyState, keyAge);
        const Building& through = otherBuilding ? other : b;
        VARO_CHECKED(addPass(h, passIn ? through.inDoor : through.outDoor, passAge));
        const int fives = movements(h, 5);

        const QStringList texts = runPass(b.id);
        if (written == 0) {
            QCOMPARE(texts, QStringList());
            QCOMPARE(movements(h, 5), fives);
            QCOMPARE(movements(h, 6), 0);
            return;
        }
        const QString expected = written == 5
                                     ? QStringLiteral("Вышли из здания с ключами: \n") + line(h, false)
                                     : QStringLiteral("Вернулись в здание: \n") + line(h, true);
        QCOMPARE(texts, QStringList{expected});
        QCOMPARE(movements(h, written), written == 5 ? fives + 1 : 1);
        // The row written is the key's last movement, answering the one before.
        QVERIFY(SkudDatabase::scalar(
                    db_.skud(),
                    QStringLiteral("SELECT k.event_type_id = ? AND j.client_id = ? AND j.zones_id = ?"
                                   " AND j.last_journal_id IS NOT NULL FROM skud.keys k"
                                   " JOIN skud.key_moving_journal j ON j.id ="
                                   " k.last_key_moving_journal_id WHERE k.id = ?"),
                    {written, idText(h.id), idText(h.room), idText(h.key)})
                    .toBool());
        // Announced and written once: the next pass finds the key's new state.
        QCOMPARE(runPass(b.id), QStringList());
        QCOMPARE(movements(h, written), written == 5 ? fives + 1 : 1);
    }

    void cancelBeforeStartDoesNotStick()
    {
        // A stop asked for before a pass started belongs to no pass: the next start runs in full.
        const Building b = addBuilding();
        const Holder h = addHolder(b, 1, 2 * 3600);
        VARO_CHECKED(addPass(h, b.outDoor, 16 * minute));
        OutputMonitoringThread thread;
        thread.setCurrentZoneId(b.id);
        QSignalSpy announced(&thread, &OutputMonitoringThread::newOtputPeople);
        QSignalSpy finished(&thread, &QThread::finished);
        thread.cancel();
        QVERIFY(thread.isCanceled());
        thread.start();
        QVERIFY(finished.wait(testTimeout(30000)));
        QVERIFY(!thread.isCanceled());
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().at(0).toString(),
                 QStringLiteral("Вышли из здания с ключами: \n") + line(h, false));
        QCOMPARE(movements(h, 5), 1);
    }

    void goneOnlyOnceThePassIsOldEnough()
    {
        const Building b = addBuilding();
        const Holder h = addHolder(b, 1, 2 * 3600);
        VARO_CHECKED(addPass(h, b.outDoor, 10 * minute));
        QCOMPARE(runPass(b.id), QStringList());
        QCOMPARE(movements(h, 5), 0);
        // Time goes by: the same exit now lies 16 minutes back.
        QVERIFY(SkudDatabase::exec(db_.legacy(),
                                   QStringLiteral("UPDATE dbo.journal SET AttemptDate = AttemptDate -"
                                                  " interval '6 minutes' WHERE ClientId = ?"),
                                   {h.legacyId}));
        QCOMPARE(runPass(b.id),
                 QStringList{QStringLiteral("Вышли из здания с ключами: \n") + line(h, false)});
        QCOMPARE(movements(h, 5), 1);
        QCOMPARE(runPass(b.id), QStringList());
        QCOMPARE(movements(h, 5), 1);
    }

    void bothSectionsInHolderOrder()
    {
        const Building b = addBuilding();
        const Holder back =
            addHolder(b, 5, 30 * minute, QStringLiteral("Вернувшийся"), QStringLiteral("110"));
        const Holder goneA = addHolder(b, 1, 3 * 3600, QStringLiteral("Ушедший"), QStringLiteral("111"));
        const Holder goneB = addHolder(b, 1, 3 * 3600, QStringLiteral("Ушедшая"), QStringLiteral("112"));
        // A second key of the same holder, and a holder still within the limit.
        const QUuid secondRoom = db_.addRoom(b.id, QUuid(), QStringLiteral("113"));
        const QUuid secondKey = db_.addKey(secondRoom);
        db_.addMovement(1, secondRoom, goneA.id, secondKey, 3 * 3600);
        const Holder stays = addHolder(b, 1, 3 * 3600, QStringLiteral("Недавний"), QStringLiteral("114"));
        VARO_CHECKED(addPass(back, b.outDoor, 40 * minute));
        VARO_CHECKED(addPass(back, b.inDoor, 2 * minute));
        VARO_CHECKED(addPass(goneA, b.outDoor, 20 * minute));
        VARO_CHECKED(addPass(goneB, b.inDoor, 50 * minute));
        VARO_CHECKED(addPass(goneB, b.outDoor, 25 * minute));
        VARO_CHECKED(addPass(stays, b.outDoor, 5 * minute));

        // Gone holders in the order of their ids, each with their keys in the order listed.
        QStringList goneLines;
        const bool aFirst = goneA.id.toString() < goneB.id.toString();
        const QStringList aLines{line(goneA, false, QStringLiteral("Ушедший"), QStringLiteral("111")),
                                 line(goneA, false, QStringLiteral("Ушедший"), QStringLiteral("113"))};
        const QString bLine = line(goneB, false, QStringLiteral("Ушедшая"), QStringLiteral("112"));
        goneLines = aFirst ? aLines + QStringList{bLine} : QStringList{bLine} + aLines;
        const QString expected = QStringLiteral("Вышли из здания с ключами: \n") +
                                 goneLines.join(QLatin1Char('\n')) +
                                 QStringLiteral("\n\nВернулись в здание: \n") +
                                 line(back, true, QStringLiteral("Вернувшийся"), QStringLiteral("110"));
        const QStringList texts = runPass(b.id);
        QCOMPARE(texts.size(), 1);
        // The two keys of one holder come in the order the keys were read; compare as a set within the
        // holder.
        QStringList got = texts.at(0).split(QLatin1Char('\n'));
        QStringList want = expected.split(QLatin1Char('\n'));
        if (got != want) {
            const int i = want.indexOf(aLines.at(0));
            if (i >= 0)
                want.swapItemsAt(i, i + 1);
        }
        QCOMPARE(got, want);
        QCOMPARE(movements(stays, 5), 0);
    }

    void hostileNamesUnchanged_data()
    {
        QTest::addColumn<QString>("hostile");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"Д'Артаньян\"");
        QTest::newRow("statement") << QStringLiteral("'); DROP TABLE dbo.journal; --");
        QTest::newRow("backslashes") << QStringLiteral("a\\'b\\\\c");
        QTest::newRow("placeholders") << QStringLiteral("%1 %2 %7 ? $1");
    }

    void hostileNamesUnchanged()
    {
        QFETCH(QString, hostile);
        const Building b = addBuilding(hostile);
        const Holder h = addHolder(b, 1, 3600, hostile, hostile);
        VARO_CHECKED(addPass(h, b.outDoor, 20 * minute));
        QCOMPARE(runPass(b.id), QStringList{QStringLiteral("Вышли из здания с ключами: \n") +
                                            line(h, false, hostile, hostile, hostile)});
    }

    // The legacy journal's table held locked by another session, as a stalled server would hold the query:
    // the pass gives its query up at its bound (query_timeout), so that the pass ends, and stopMonitoring(),
    // which waits for it, returns, while the lock is still held; nothing is written or announced.
    void legacyQueryGivenUp_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("at its bound") << false;
        QTest::newRow("by stopMonitoring()") << true;
    }

    void legacyQueryGivenUp()
    {
        QFETCH(bool, stop);
        const Building b = addBuilding();
        const Holder h = addHolder(b, 1, 2 * 3600);
        VARO_CHECKED(addPass(h, b.outDoor, 30 * minute));
        QVERIFY(folder_.write(db_.settings() + "[legacy_database]\nquery_timeout=1\n"));
        const auto lockWaits = [this] {
            return SkudDatabase::scalar(db_.skud(),
                                        QStringLiteral("SELECT count(*) FROM pg_stat_activity"
                                                       " WHERE datname = ? AND wait_event_type = 'Lock'"),
                                        {db_.legacyName()})
                .toInt();
        };
        QSqlDatabase legacy = db_.legacy();
        QVERIFY(legacy.transaction());
        QVERIFY(
            SkudDatabase::exec(legacy, QStringLiteral("LOCK TABLE dbo.journal IN ACCESS EXCLUSIVE MODE")));

        OutputMonitoringThread thread;
        thread.setCurrentZoneId(b.id);
        QSignalSpy announced(&thread, &OutputMonitoringThread::newOtputPeople);
        QSignalSpy finished(&thread, &QThread::finished);
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^error find journal from MSSQL: ")));
        thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(lockWaits(), 1, 10000);
        if (stop)
            thread.stopMonitoring();
        else
            QVERIFY(finished.wait(10000));
        QVERIFY(thread.isFinished());
        // Given up, not let through: the lock is ours still, and nobody waits on it any more.
        QCOMPARE(lockWaits(), 0);
        QCOMPARE(SkudDatabase::scalar(legacy, QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid ="
                                                             " pg_backend_pid() AND granted AND relation ="
                                                             " 'dbo.journal'::regclass"))
                     .toInt(),
                 1);
        QVERIFY(legacy.rollback());
        QVERIFY(folder_.write(db_.settings()));
        QCOMPARE(announced.count(), 0);
        QCOMPARE(movements(h, 5), 0);
    }

    void tickDuringAPassStartsNone()
    {
        const Building b = addBuilding();
        const Holder h = addHolder(b, 1, 3600);
        VARO_CHECKED(addPass(h, b.outDoor, 20 * minute));
        OutputMonitoringThread thread;
        thread.setCurrentZoneId(b.id);
        thread.setTimeout(1);
        QTimer* timer = thread.findChild<QTimer*>();
        QVERIFY(timer);
        QSignalSpy ticks(timer, &QTimer::timeout);
        QSignalSpy started(&thread, &QThread::started);
        QSignalSpy finished(&thread, &QThread::finished);
        QSignalSpy announced(&thread, &OutputMonitoringThread::newOtputPeople);

        // The legacy journal locked: the first pass waits in its legacy query through the next ticks.
        QSqlDatabase legacy = db_.legacy();
        QVERIFY(legacy.transaction());
        QVERIFY(
            SkudDatabase::exec(legacy, QStringLiteral("LOCK TABLE dbo.journal IN ACCESS EXCLUSIVE MODE")));
        thread.startMonitoring();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);
        QVERIFY(thread.isRunning());
        QCOMPARE(started.count(), 1);
        QVERIFY(legacy.commit());
        // Stopping waits for the pass, which finishes its work.
        thread.stopMonitoring();
        QVERIFY(!thread.isRunning());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(movements(h, 5), 1);
        QVERIFY(!timer->isActive());
    }
};

QTEST_GUILESS_MAIN(TestOutputMonitoring)
#include "tst_outputmonitoring.moc"

// The keys command line on the demo campus (tools/keys/sql/*_demo.sql) in databases made by the test: the
// journal of building Б with its ids, the open claims, one monitor pass announcing both sections and the next
// announcing nothing, a claim granted by the ids "claims" lists, a monitor repeating until stopped, the exit
// code of a decision, and wrong calls.

#include "localsettingsfolder.h"
#include "requireservice.h"
#include "skuddatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
// Calls to the tool and the room queries are narrowed to this building. wrongCalls() also passes
// it as claim, key and guard: it is a well-formed id, but no claim has it.
const QString buildingB = QStringLiteral("6b0f3f0e-2b7a-4c55-9b0e-000000000102");
}

// The slots share one pair of databases and Qt Test runs them in the order they are declared, so
// each sees what the earlier ones wrote. The journal and claim counts hold only before
// claimGranted() decides a claim, and the announcements of the single monitor pass only before
// another pass has made them. A slot added or moved has to fit into that order.
class TestKeysTool : public QObject
{
    Q_OBJECT

private:
    // Filled in initTestCase(). The tool is a separate process and reaches the same databases
    // through the settings text that db_ supplies.
    SkudDatabase db_;
    // Handed to each run as --config. It holds settings.ini, and the folder is deleted together
    // with the test object.
    QTemporaryDir config_;

    // Runs the tool; its exit code, and its output in *out.
    int run(const QStringList& arguments, QString* out)
    {
        // A new process for each call: nothing stays in memory between two calls, so whatever a
        // later call knows of an earlier one was stored outside the process.
        QProcess process;
        process.start(QStringLiteral(VARO_BIN_DIR "/keys"),
                      QStringList{QStringLiteral("--config"), config_.path()} + arguments);
        // False on a timeout and also when the program could not be started. The result is then -1
        // and *out keeps its former text, so callers compare the exit code before they look at the
        // output. The second wait lets the killed process end before its QProcess is destroyed.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        *out = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitCode();
    }

    // A room may have several keys, as the hall does; ordering by name makes the choice of one
    // definite.
    QString keyOf(const QString& room)
    {
        return SkudDatabase::scalar(db_.skud(),
                                    QStringLiteral("SELECT k.id FROM skud.keys k JOIN skud.zones z ON z.id ="
                                                   " k.zones_id WHERE z.name = ? AND z.building_id = ?"
                                                   " ORDER BY k.name LIMIT 1"),
                                    {room, buildingB})
            .toString();
    }

    // Journal rows of event type 2 are the claims. Neither building nor order narrows the query,
    // so the surname has to belong to a single claim for the answer to be definite.
    QString claimOf(const QString& surname)
    {
        return SkudDatabase::scalar(
                   db_.skud(),
                   QStringLiteral("SELECT j.id FROM skud.key_moving_journal j JOIN skud.client c"
                                  " ON c.id = j.client_id WHERE j.event_type_id = 2"
                                  " AND c.surname = ?"),
                   {surname})
            .toString();
    }

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_SERVICE(SkudDatabase::unavailableReason(true));
        // Checked once here; otherwise a missing program would show up in the slots only as a bare
        // -1 from run().
        QVERIFY(QFile::exists(QStringLiteral(VARO_BIN_DIR "/keys")));
        // An empty string means success; anything else is the reason, shown as the failure
        // message.
        const QString failure = db_.create(true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Keys, rooms, clients and the movement journal are in the skud database; the passages
        // through doors that the monitor test adds to are in the legacy one.
        QVERIFY(SkudDatabase::execFile(db_.skud(),
                                       QStringLiteral(VARO_SOURCE_DIR "/tools/keys/sql/skud_demo.sql")));
        QVERIFY(SkudDatabase::execFile(db_.legacy(),
                                       QStringLiteral(VARO_SOURCE_DIR "/tools/keys/sql/legacy_demo.sql")));
        // The file is flushed and closed when this object goes out of scope, which is before the
        // first slot starts the tool.
        QFile settings(QDir(config_.path()).filePath(QStringLiteral("settings.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(db_.settings());
    }

    void journalOfTheDemoBuilding()
    {
        QString out;
        QCOMPARE(run({QStringLiteral("journal"), buildingB}, &out), 0);
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("keys 28, in hand 4, moved 1, claims 2"));
        // The summary and seven rows, as many as the 4 in hand, 1 moved and 2 claims add up to.
        QCOMPARE(lines.size(), 8);
        // Each row ends with its movement's id and its key's id; a claim names no key.
        const QString hallClaim =
            SkudDatabase::scalar(db_.skud(), QStringLiteral("SELECT j.id FROM skud.key_moving_journal j"
                                                            " JOIN skud.zones z ON z.id = j.zones_id"
                                                            " WHERE z.name = 'Актовый зал'"))
                .toString();
        QVERIFY(lines.at(1).endsWith(
            QStringLiteral("| Волков Д.И. | Актовый зал | Заявка | %1 | -").arg(hallClaim)));
        QCOMPARE(run({QStringLiteral("journal"), buildingB, QStringLiteral("--outdoor")}, &out), 0);
        const QString key201 = keyOf(QStringLiteral("201"));
        // A key's row points at its latest movement, and that is the id the journal has to print
        // for it.
        const QString exit201 =
            SkudDatabase::scalar(
                db_.skud(), QStringLiteral("SELECT last_key_moving_journal_id FROM skud.keys WHERE id = ?"),
                {key201})
                .toString();
        // Compared with the end of the whole output, newline included, so this has to be the last
        // row. With --outdoor the phone stands in the column where the plain journal shows the
        // event.
        QVERIFY(out.endsWith(
            QStringLiteral("| Кузнецов А. | 201 | +7 912 345-67-03 | %1 | %2\n").arg(exit201, key201)));
    }

    // The open claims, oldest first, a line for each key of the claimed room, with the ids "claim" takes.
    void claimsListed()
    {
        QString out;
        QCOMPARE(run({QStringLiteral("claims"), buildingB}, &out), 0);
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two claims give three lines: one for the room with a single key and two for the hall.
        QCOMPARE(lines.size(), 3);
        // The start and the end of the line are checked separately because the field between them,
        // the third, is left out of the comparison.
        QVERIFY(lines.at(0).startsWith(
            QStringLiteral("%1 | %2 | ")
                .arg(claimOf(QStringLiteral("Попова")), keyOf(QStringLiteral("203")))));
        QVERIFY(lines.at(0).endsWith(
            QStringLiteral(" | Попова Елена Андреевна | 203 | Ключ 203 | on the board")));
        QVERIFY(lines.at(1).startsWith(claimOf(QStringLiteral("Волков")) + QStringLiteral(" | ")));
        // The hall has two keys, by name: the spare one carries its message.
        QVERIFY(lines.at(1).endsWith(QStringLiteral(
            " | Волков Дмитрий Игоревич | Актовый зал | Запасной ключ Актовый зал | on the board |"
            " Выдавать только с разрешения заведующего хозяйством")));
        QVERIFY(lines.at(2).endsWith(
            QStringLiteral(" | Волков Дмитрий Игоревич | Актовый зал | Ключ Актовый зал | on the board")));
        // A random id matches no building. That is an empty result with exit code 0, unlike a
        // malformed id, which wrongCalls() expects to give 2.
        QCOMPARE(run({QStringLiteral("claims"), QUuid::createUuid().toString(QUuid::WithoutBraces)}, &out),
                 0);
        QCOMPARE(out, QStringLiteral("No open claims.\n"));
    }

    void monitorPassOnceThenNothing()
    {
        QString out;
        QCOMPARE(run({QStringLiteral("monitor"), buildingB}, &out), 0);
        // Empty parts are kept here, unlike in the other slots, because the blank line between the
        // two sections is checked as well: it is element 2, which puts the second heading at
        // element 3.
        const QStringList lines = out.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Вышли из здания с ключами: "));
        QVERIFY(lines.value(1).startsWith(
            QStringLiteral("Иванов Сергей Петрович (+7 912 345-67-01) вышел с ключом 101 в ")));
        QVERIFY(lines.value(1).endsWith(QStringLiteral(" через Главный вход корпуса Б")));
        QCOMPARE(lines.value(2), QString());
        QCOMPARE(lines.value(3), QStringLiteral("Вернулись в здание: "));
        // This person has no third name; its place stays empty, hence two spaces before the
        // bracket.
        QVERIFY(lines.value(4).startsWith(
            QStringLiteral("Кузнецов Андрей  (+7 912 345-67-03) вернулся с ключом 201 в ")));
        // Same arguments, new process: the first pass must have left a stored trace of what it
        // announced.
        QCOMPARE(run({QStringLiteral("monitor"), buildingB}, &out), 0);
        QCOMPARE(out, QStringLiteral("Nothing to announce.\n"));
    }

    void claimGranted()
    {
        // The ids as "claims" lists them.
        QString out;
        QCOMPARE(run({QStringLiteral("claims"), buildingB}, &out), 0);
        // Fields of the oldest claim: 0 is the claim's id, 1 the key's id, 3 the claimant's full
        // name.
        const QStringList first = out.section(QLatin1Char('\n'), 0, 0).split(QStringLiteral(" | "));
        QCOMPARE(first.value(3), QStringLiteral("Попова Елена Андреевна"));
        // The guard's id is random and is not entered in the databases beforehand; the decision is
        // expected to go through all the same.
        QCOMPARE(run({QStringLiteral("claim"), first.value(0), first.value(1), QStringLiteral("--guard"),
                      QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("--grant")},
                     &out),
                 0);
        QCOMPARE(out, QStringLiteral("granted: Попова Елена Андреевна, 203\n"));
        QCOMPARE(run({QStringLiteral("journal"), buildingB}, &out), 0);
        // Compared with journalOfTheDemoBuilding(), one claim became a key in hand: in hand goes
        // from 4 to 5 and claims from 2 to 1, while the other two numbers stay.
        QVERIFY(out.startsWith(QStringLiteral("keys 28, in hand 5, moved 1, claims 1\n")));
    }

    // --every: a pass at once and then one a period, each announcement as it comes, until SIGTERM.
    void monitorEveryRepeatsUntilStopped()
    {
        // Смирнова goes out with the key of 102.
        QVERIFY(SkudDatabase::exec(
            db_.legacy(), QStringLiteral("INSERT INTO dbo.journal (ClientId, NumDoor, AttemptDate)"
                                         " VALUES (5002, 22, localtimestamp - interval '30 minutes')")));
        // run() is of no use here, since it waits for the process to end and this one repeats
        // until stopped.
        QProcess process;
        QString output;
        // Output may arrive in pieces, so it is collected and searched as a whole. The signal is
        // delivered while the QTRY macros below spin the event loop.
        connect(&process, &QProcess::readyReadStandardOutput, this,
                [&] { output += QString::fromUtf8(process.readAllStandardOutput()); });
        process.start(QStringLiteral(VARO_BIN_DIR "/keys"),
                      {QStringLiteral("--config"), config_.path(), QStringLiteral("monitor"), buildingB,
                       QStringLiteral("--every"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(output.contains(QStringLiteral(
                                     "Смирнова Ольга Викторовна (+7 912 345-67-02) вышел с ключом 102")),
                                 30000);
        // She comes back: a later pass of the same process announces it.
        QVERIFY(SkudDatabase::exec(
            db_.legacy(), QStringLiteral("INSERT INTO dbo.journal (ClientId, NumDoor, AttemptDate)"
                                         " VALUES (5002, 21, localtimestamp + interval '1 second')")));
        QTRY_VERIFY_WITH_TIMEOUT(output.contains(QStringLiteral(
                                     "Смирнова Ольга Викторовна (+7 912 345-67-02) вернулся с ключом 102")),
                                 30000);
        // Without this check a tool that had ended by itself with code 0 would also satisfy the
        // lines below.
        QCOMPARE(process.state(), QProcess::Running);
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        // A process killed by an unhandled SIGTERM would be reported as CrashExit, so this shows
        // that the tool catches the signal and leaves in its own way.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // The exit code tells whether the decision was written: 0 although the claimant's photo could not be
    // cached on the way, and not 0 for a second decision, which writes nothing.
    void claimExitCodeSaysWhetherWritten()
    {
        // A fresh claim, so the slot does not depend on which demo claims are still open. One room
        // joined with one client inserts one row, whose id comes back through RETURNING.
        const QString claim =
            SkudDatabase::scalar(
                db_.skud(),
                QStringLiteral("INSERT INTO skud.key_moving_journal (event_type_id, zones_id, client_id)"
                               " SELECT 2, z.id, c.id FROM skud.zones z, skud.client c"
                               " WHERE z.name = '301' AND z.building_id = ? AND c.surname = 'Смирнова'"
                               " RETURNING id"),
                {buildingB})
                .toString();
        const QString key =
            SkudDatabase::scalar(db_.skud(),
                                 QStringLiteral("SELECT k.id FROM skud.keys k JOIN skud.zones z"
                                                " ON z.id = k.zones_id WHERE z.name = '301'"
                                                " AND z.building_id = ?"),
                                 {buildingB})
                .toString();
        QVERIFY(!claim.isEmpty() && !key.isEmpty());
        // The photo cache is a file where a folder should be.
        const QString blocker = QDir(config_.path()).filePath(QStringLiteral("not-a-folder"));
        QFile block(blocker);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        QFile settings(QDir(config_.path()).filePath(QStringLiteral("settings.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // Opening with WriteOnly empties the file first, so the usual settings are written again
        // with the cache path after them.
        settings.write(db_.settings() + "[main]\nlocal_cash_path=" + blocker.toUtf8() + "\n");
        // Closed at once so that the tool reads the complete text, and so that the same object can
        // be opened again at the end of the slot.
        settings.close();

        const QStringList call{QStringLiteral("claim"),
                               claim,
                               key,
                               QStringLiteral("--guard"),
                               QUuid::createUuid().toString(QUuid::WithoutBraces),
                               QStringLiteral("--cancel")};
        QString out;
        QCOMPARE(run(call, &out), 0);
        QCOMPARE(out, QStringLiteral("cancelled: Смирнова Ольга Викторовна, 301\n"));
        // The very same call again: the claim has been decided by now, so it is no longer pending.
        QVERIFY(run(call, &out) != 0);
        // A decision is a journal row of its own that refers to the claim by last_journal_id. A
        // count of 1 means that the first call wrote its row and the second added none.
        QCOMPARE(SkudDatabase::scalar(db_.skud(),
                                      QStringLiteral("SELECT count(*) FROM skud.key_moving_journal"
                                                     " WHERE last_journal_id = ?"),
                                      {claim})
                     .toInt(),
                 1);
        // Puts back the settings without the blocked cache path for the slots that follow.
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(db_.settings());
    }

    // Code 2 is for calls turned down by their arguments alone, code 1 for a well-formed call that
    // the data does not allow.
    void wrongCalls_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{QStringLiteral("open")} << 2;
        QTest::newRow("not an id") << QStringList{QStringLiteral("monitor"),
                                                  QStringLiteral("'; DROP TABLE x; --")}
                                   << 2;
        // The ids and the guard are there, but neither --grant nor --cancel.
        QTest::newRow("claim without decision") << QStringList{QStringLiteral("claim"), buildingB, buildingB,
                                                               QStringLiteral("--guard"), buildingB}
                                                << 2;
        QTest::newRow("claim not pending")
            << QStringList{QStringLiteral("claim"),   buildingB, buildingB,
                           QStringLiteral("--guard"), buildingB, QStringLiteral("--cancel")}
            << 1;
    }

    void wrongCalls()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QString out;
        QCOMPARE(run(arguments, &out), exitCode);
    }
};

// A QCoreApplication is enough: no display is needed, and it still provides the event loop that
// the QProcess signals rely on.
QTEST_GUILESS_MAIN(TestKeysTool)
#include "tst_keystool.moc"

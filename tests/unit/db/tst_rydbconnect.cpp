// The database registry and the SQL task threads against the real PostgreSQL that scripts/test starts
// (VARO_TEST_PG_HOST / _PORT / _USER): connection settings from the local settings, SQL literals that
// PostgreSQL reads back as exactly the value given (hostile text included, whatever the server's string
// settings), a database that is down, connections opened inside a worker thread, and the legacy SQL Server
// connection failing cleanly when its server is not there.

#include "checkedcall.h"
#include "freeport.h"
#include "localsettingsfolder.h"
#include "requireservice.h"
#include "rydbconnect.h"
#include "sqltaskthread.h"
#include "variantops.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace {
// Counts the failure lines seen while countingHandler is installed.
int connectFailures = 0;
// The handler that was active before countingHandler; it has to be set while that one is
// installed, because every message is passed on to it.
QtMessageHandler previousHandler = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The wording repeats the start of the log line that downDatabaseIsLoggedAndRetriedLater
    // expects. If the line is reworded there, this text must follow, or the counter stays at zero
    // whatever happens.
    if (message.contains(QStringLiteral("database: can't connect")))
        ++connectFailures;
    // Passing the message on keeps Qt Test's own handling of expected and printed messages at
    // work.
    previousHandler(type, context, message);
}

QString sql(const QVariant& value)
{
    // Typed PostgreSQL literals with array braces, so the server is told the type of the value and
    // does not have to guess it.
    return ks::variantops::variantToSql(value, QStringLiteral("NULL"), true, QStringLiteral("'{"),
                                        QStringLiteral("}'"), false);
}

// Counts the rows it reads in its own connection; the test reads the outcome after the thread ended.
class CountingTask : public SqlTaskThread
{
public:
    using SqlTaskThread::SqlTaskThread;
    // -1 means that run() never got as far as the query; 0 means that it did but no row was read.
    int rows = -1;
    bool wasOpen = false;
    QString connectionName;
    bool stoppedEarly = false;

protected:
    // Opens, uses and removes its connection all in the worker thread, because a QSqlDatabase may
    // be used only in the thread that created it. The members are filled for the test to read
    // afterwards.
    void run() override
    {
        resetCanceled();
        {
            // The inner block ends the lives of db and query before removeDatabase() below. Qt
            // warns that the connection is still in use if a handle outlives it.
            QSqlDatabase db = newPSQLConnection();
            // Kept in a member because the name is needed after the block, for the removal and for
            // the test's checks.
            connectionName = db.connectionName();
            wasOpen = db.isOpen();
            // Looks the connection up again by name, which also proves that it is registered under
            // that name and usable from this thread.
            QSqlQuery query(QSqlDatabase::database(connectionName, true));
            rows = 0;
            if (query.exec(QStringLiteral("SELECT generate_series(1, 1000)"))) {
                while (query.next()) {
                    // Asked before each row is counted, so a canceled run leaves rows at the
                    // number read so far.
                    if (isCanceled()) {
                        stoppedEarly = true;
                        break;
                    }
                    ++rows;
                }
            }
        }
        QSqlDatabase::removeDatabase(connectionName);
    }
};
} // namespace

// Each test writes the settings it needs into a temporary settings folder and then opens
// connections through RyDbConnect or a CountingTask. Qt Test runs the slots in the order they are
// declared, and that order matters: the test of the unreachable server goes first and removes the
// shared connection, which the later tests then open against the running server and go on sharing.
// Whatever one of them changes in that session, such as a server setting or a temporary table, is
// seen by those after it.
class TestRyDbConnect : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;
    QByteArray host_;
    QByteArray port_;
    QByteArray user_;

    // QVERIFY returns only from the function it stands in, so a failed write would not by itself
    // stop the calling test. That is why the callers wrap this in VARO_CHECKED.
    void configure(const QByteArray& database) { QVERIFY(folder_.write(database)); }

    // The settings most tests start from: the server named by the environment, with a short
    // connect timeout so that a lost server fails soon.
    void configureRunningServer()
    {
        VARO_CHECKED(configure("[database]\nhost=" + host_ + "\nport=" + port_ +
                               "\nname=postgres\nuser=" + user_ + "\nconnect_timeout=3\n"));
    }

private slots:
    // Qt Test runs this once before the other slots, so they can count on the folder and the
    // server's address being there.
    void initTestCase()
    {
        QVERIFY(folder_.initialize());
        host_ = qgetenv("VARO_TEST_PG_HOST");
        port_ = qgetenv("VARO_TEST_PG_PORT");
        user_ = qgetenv("VARO_TEST_PG_USER");
        // The macro is given the reason why the tests can't run, or a null string when all three
        // variables are set.
        VARO_REQUIRE_SERVICE(host_.isEmpty() || port_.isEmpty() || user_.isEmpty()
                                 ? QStringLiteral("no test PostgreSQL (VARO_TEST_PG_HOST / _PORT / _USER); "
                                                  "scripts/test starts one")
                                 : QString());
        // A missing driver is a failure, not a reason to leave the tests out, as the server itself
        // has been provided.
        QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")),
                 "the Qt PostgreSQL driver is missing");
    }

    void downDatabaseIsLoggedAndRetriedLater()
    {
        // First, so that the process's shared connection is not open yet.
        const FreePort held;
        // held lives to the end of the test and keeps the port taken from other programs
        // meanwhile.
        const QByteArray closedPort = QByteArray::number(held.port());
        QVERIFY(closedPort != "0");
        VARO_CHECKED(configure("[database]\nhost=127.0.0.1\nport=" + closedPort +
                               "\nname=skud\nuser=nobody\nconnect_timeout=2\n"));
        // Has to be announced before the call that logs it. The test also fails if the line does
        // not come, so this checks the host, port, database and user it names.
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(QStringLiteral("database: can't connect to skud on 127.0.0.1:%1 as nobody")
                                   .arg(QString::fromLatin1(closedPort))));
        // The attempt ends by the connect timeout; a hang is caught by the test's limit.
        QSqlDatabase db = RyDbConnect::getConnection();
        // Valid says only that the driver was found and the connection registered; whether the
        // server was reached is told by isOpen().
        QVERIFY(db.isValid());
        QVERIFY(!db.isOpen());
        // A query on it fails as a value, not a crash.
        QTest::ignoreMessage(QtWarningMsg, "QSqlQuery::exec: database not open");
        QSqlQuery query(db);
        QVERIFY(!query.exec(QStringLiteral("SELECT 1")));
        // Asked again at once: no new attempt, so no new log line.
        previousHandler = qInstallMessageHandler(countingHandler);
        // These calls follow the failed attempt at once, so each must hand back the closed
        // connection without trying the server again.
        for (int i = 0; i < 20; ++i)
            QVERIFY(!RyDbConnect::getConnection().isOpen());
        // The test's own handler goes back in before the result is compared, so that counting
        // covers the loop alone.
        qInstallMessageHandler(previousHandler);
        QCOMPARE(connectFailures, 0);
        // Both handles are cleared before the removal, since each keeps the connection in use.
        // With the closed connection gone, the next test opens a new one from its own settings.
        query = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(RyDbConnect::mainConnectionName());
    }

    void sharedConnectionFromSettings()
    {
        VARO_CHECKED(configureRunningServer());
        QSqlDatabase db = RyDbConnect::getConnection();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QCOMPARE(db.hostName(), QString::fromLatin1(host_));
        QCOMPARE(db.port(), port_.toInt());
        QSqlQuery query(db);
        // Asks the server who and where it thinks the client is, which proves that the user and
        // database settings took effect and were not merely stored in the handle.
        QVERIFY(query.exec(QStringLiteral("SELECT current_user, current_database()")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QString::fromLatin1(user_));
        QCOMPARE(query.value(1).toString(), QStringLiteral("postgres"));
        // Always the same connection.
        QCOMPARE(RyDbConnect::getConnection().connectionName(), db.connectionName());
    }

    // Every connection is bounded by the server: a statement that waits longer than statement_timeout (10 s
    // unless set) is given up; here a sleep stands for a lock held elsewhere.
    void statementTimeoutOnEveryConnection_data()
    {
        // The setting column is a line appended to the [database] section, empty for the default.
        // The shown column is the text PostgreSQL itself prints for the value.
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("shown");
        QTest::newRow("default") << QByteArray() << QStringLiteral("10s");
        QTest::newRow("set") << QByteArray("statement_timeout=1\n") << QStringLiteral("1s");
    }

    void statementTimeoutOnEveryConnection()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, shown);
        VARO_CHECKED(configure("[database]\nhost=" + host_ + "\nport=" + port_ +
                               "\nname=postgres\nuser=" + user_ + "\nconnect_timeout=3\n" + setting));
        // A connection under its own name reads the new settings, while the shared one, already
        // open, stays as it is.
        const QString name = QStringLiteral("statement_timeout_test");
        {
            QSqlDatabase db = RyDbConnect::newPSQLConnection(name);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("SHOW statement_timeout")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), shown);
            // Only the row with a one-second limit runs the sleep; the default would hold the test
            // for ten seconds.
            if (!setting.isEmpty()) {
                // The sleep asks for 30 seconds, so with the limit at 1 second the server has to
                // cancel it.
                QVERIFY(!query.exec(QStringLiteral("SELECT pg_sleep(30)")));
                QCOMPARE(query.lastError().nativeErrorCode(), QStringLiteral("57014")); // query_canceled
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    void hostileTextReadsBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("standardStrings");
        // Each text is a trap of its own. A lone backslash would swallow the closing quote, \x41\n
        // would turn into a letter and a line break, and the last one looks like an array literal.
        const QStringList hostile = {QStringLiteral("O'Brien"),
                                     QStringLiteral("'; DROP TABLE pg_class; --"),
                                     QStringLiteral("a\\'b"),
                                     QStringLiteral("\\"),
                                     QStringLiteral("\\x41\\n"),
                                     QStringLiteral("$$ $tag$ quoted $tag$"),
                                     QStringLiteral("line\nbreak\ttab\r"),
                                     QStringLiteral("Пётр \"Иванов\" №5 🙂"),
                                     QStringLiteral("''''"),
                                     QStringLiteral("E'x'"),
                                     QStringLiteral("{\"a\",b}")};
        // Every text runs under both server settings, 11 texts and so 22 rows. Rows are named by
        // index, as the texts themselves make poor names.
        for (bool standard : {true, false}) {
            for (int i = 0; i < hostile.size(); ++i)
                QTest::addRow("%s %d", standard ? "standard" : "backslash-escapes", i)
                    << hostile.at(i) << standard;
        }
    }

    void hostileTextReadsBack()
    {
        QFETCH(QString, text);
        QFETCH(bool, standardStrings);
        VARO_CHECKED(configureRunningServer());
        QSqlDatabase db = RyDbConnect::getConnection();
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        // With the setting off, PostgreSQL reads backslashes in a plain '...' string as escapes. A
        // literal that relies on the default would then come back changed.
        QVERIFY(query.exec(
            QStringLiteral("SET standard_conforming_strings = %1").arg(standardStrings ? "on" : "off")));
        // The literal stands for exactly the text, and for one value only: nothing after it runs.
        QVERIFY2(query.exec(QStringLiteral("SELECT %1, 'end'").arg(sql(text))),
                 qPrintable(query.lastError().text()));
        // One row with two columns, and no second row, shows that the literal ended where it
        // should and 'end' was still read as a value of its own.
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), text);
        QCOMPARE(query.value(1).toString(), QStringLiteral("end"));
        QVERIFY(!query.next());

        // In an array literal too.
        const QStringList list{text, QStringLiteral("plain"), text + QStringLiteral(",")};
        // Unnesting gives the elements back as rows in their order. The third element adds a comma
        // to the text, which would split it in two if elements were not quoted.
        QVERIFY2(query.exec(QStringLiteral("SELECT unnest(%1)").arg(sql(list))),
                 qPrintable(query.lastError().text()));
        QStringList read;
        while (query.next())
            read.append(query.value(0).toString());
        QCOMPARE(read, list);
        // The setting belongs to the shared session, so it is put back for the tests that follow.
        QVERIFY(query.exec(QStringLiteral("SET standard_conforming_strings = on")));
    }

    // Writes a value of each type through its literal, then lets the server compare the stored
    // column with the same literal. No text formatting on the client can hide a difference that
    // way.
    void typedValuesCompareAsColumns()
    {
        VARO_CHECKED(configureRunningServer());
        QSqlQuery query(RyDbConnect::getConnection());
        const QUuid id = QUuid::createUuid();
        const QDateTime at(QDate(2024, 3, 1), QTime(10, 15, 0, 123), Qt::OffsetFromUTC, 3 * 3600);
        // A temporary table lasts as long as the session, so the insert and the checks below must
        // go through this same connection.
        QVERIFY(query.exec(
            QStringLiteral("CREATE TEMP TABLE t (id uuid, at timestamptz, d date, ok boolean, n bigint,"
                           " x float8, b bytea, ids uuid[], j jsonb)")));
        // All nine values are passed to one arg() call, which replaces them in a single pass. With
        // chained calls, a percent sign and digit inside a value could be taken for a place
        // marker.
        const QString insert =
            QStringLiteral("INSERT INTO t VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9)")
                .arg(sql(id), sql(at), sql(QDate(2024, 2, 29)), sql(true), sql(qlonglong(1) << 53), sql(0.1),
                     sql(QByteArray("\x00\x01'\\", 4)), sql(QVariant::fromValue(QList<QUuid>{id, QUuid()})),
                     sql(QJsonObject{{"k", "it's"}}));
        QVERIFY2(query.exec(insert), qPrintable(query.lastError().text() + " / " + insert));
        const QString check =
            QStringLiteral("SELECT id = %1, at = %2, d = %3, ok, n = %4, x = %5, b = %6, ids[1] = %1,"
                           " ids[2] IS NULL, j->>'k' FROM t")
                .arg(sql(id), sql(at), sql(QDate(2024, 2, 29)), sql(qlonglong(1) << 53), sql(0.1),
                     sql(QByteArray("\x00\x01'\\", 4)));
        QVERIFY2(query.exec(check), qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        // Columns 0 to 8 are conditions and column 9 is the JSON text. A comparison that yields
        // NULL reads as false, so it fails here as well.
        for (int column = 0; column < 9; ++column)
            QVERIFY2(query.value(column).toBool(), qPrintable(QStringLiteral("column %1").arg(column)));
        QCOMPARE(query.value(9).toString(), QStringLiteral("it's"));
        // A null id is NULL, so that "= %1" matches nothing and "%1 IS NULL" is true.
        QVERIFY(query.exec(
            QStringLiteral("SELECT (SELECT count(*) FROM t WHERE id = %1), %1 IS NULL").arg(sql(QUuid()))));
        QVERIFY(query.next());
        // An equality with NULL is never true, so the one row in the table is not counted.
        QCOMPARE(query.value(0).toInt(), 0);
        QVERIFY(query.value(1).toBool());
    }

    // Runs the same task object twice, to check both that the worker has a connection of its own
    // and that the counters and the connection name move on from one run to the next.
    void workerThreadOpensItsOwnConnection()
    {
        VARO_CHECKED(configureRunningServer());
        CountingTask task;
        task.setObjectName(QStringLiteral("counting"));
        QVERIFY(!task.taskId().isNull());
        QCOMPARE(task.packNum(), 0);
        // Until a channel name is set, the object name serves as one.
        QCOMPARE(task.channelName(), QStringLiteral("counting"));
        task.setChannelName(QStringLiteral("keys"));
        QCOMPARE(task.channelName(), QStringLiteral("keys"));
        // Created before start(), so that even a very quick run can't finish unseen.
        QSignalSpy finished(&task, &QThread::finished);
        task.start();
        QVERIFY(finished.wait(10000));
        QVERIFY(task.wasOpen);
        QCOMPARE(task.rows, 1000);
        QVERIFY(!task.connectionName.isEmpty());
        QVERIFY(task.connectionName != RyDbConnect::mainConnectionName());
        // The worker removed its connection before ending, so nothing is left registered under
        // that name.
        QVERIFY(!QSqlDatabase::contains(task.connectionName));
        QCOMPARE(task.packNum(), 1);
        QVERIFY(task.startDt().isValid());
        QVERIFY(task.endDt() >= task.startDt());
        QVERIFY(task.summaryTaskData().contains(QStringLiteral("run 1")));

        // A second run gets a new connection and counts as the next pack.
        const QString firstConnection = task.connectionName;
        task.start();
        QVERIFY(finished.wait(10000));
        QCOMPARE(task.packNum(), 2);
        // run() sets rows back to 0, so the second run gives 1000 again and not 2000.
        QCOMPARE(task.rows, 1000);
        QVERIFY(task.connectionName != firstConnection);
        QVERIFY(!task.stoppedEarly);
    }

    void mainConnectionRefusesWorkerThreads()
    {
        VARO_CHECKED(configureRunningServer());
        // Starts as true, so the final check holds only if the worker really got an invalid
        // connection back.
        bool valid = true;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("belongs to the GUI thread")));
        QThread* thread = QThread::create([&valid] { valid = RyDbConnect::getConnection().isValid(); });
        thread->start();
        // A QThread must not be destroyed while it runs, so the delete waits until the thread has
        // ended.
        QVERIFY(thread->wait(10000));
        delete thread;
        QVERIFY(!valid);
    }

    void legacyDatabaseUnreachable()
    {
        // Without the ODBC driver there is nothing to try, and the macro is given that as the
        // reason for this test alone.
        VARO_REQUIRE_SERVICE(QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))
                                 ? QString()
                                 : QStringLiteral("the Qt ODBC driver is missing (libqt6sql6-odbc)"));
        const FreePort held;
        const QByteArray closedPort = QByteArray::number(held.port());
        QVERIFY(closedPort != "0");
        const QString passwordFile = folder_.filePath(QStringLiteral("legacy.pw"));
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The password contains a semicolon, an equals sign and both braces, all of which mean
        // something in an ODBC connection string. The line break ends the line in the file and is
        // not part of the password.
        file.write("s;e}c=r{et\n");
        file.close();
        // Readable by the owner only, so that the warning about other users checked in the next
        // test is not raised here.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        VARO_CHECKED(configure("[legacy_database]\nserver=127.0.0.1\nport=" + closedPort +
                               "\nname=journal\nuser=reader\n"
                               "password_file=" +
                               passwordFile.toUtf8() + "\nconnect_timeout=2\n"));
        // The password is escaped for ODBC and never shown.
        QVERIFY(RyDbConnect::legacyConnectionString(QString(), false)
                    .contains(QStringLiteral("PWD={s;e}}c=r{et};")));
        // The second argument asks for the form meant for showing. In the real one the password
        // stands in braces with its closing brace doubled, so that it does not end the value
        // early.
        QVERIFY(!RyDbConnect::legacyConnectionString(QString(), true).contains(QStringLiteral("s;e")));
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(QStringLiteral("can't connect to the legacy database .*PWD=\\{\\*\\*\\*\\}")));
        // Any warning that contains the start of the password fails the test, which covers text
        // coming from the driver too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("s;e")));
        CountingTask task;
        // The task is never started, so this connection is opened in the test's own thread and has
        // to be removed here.
        QSqlDatabase db = task.newMSSQLConnection(QString());
        QVERIFY(!db.isOpen());
        // The name is taken while the handle is still valid; the handle is then cleared so that
        // the removal finds no user left.
        const QString name = db.connectionName();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    // Loose permissions bring a warning but do not stop the password from being used; a file that
    // can't be read gives a warning and a null string.
    void passwordFileReadableByOthersIsSaid()
    {
        const QString path = folder_.filePath(QStringLiteral("open.pw"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Ends with a Windows line break, so both characters have to be cut from the password.
        file.write("secret\r\n");
        file.close();
        QVERIFY(
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("can be read by other users")));
        QCOMPARE(RyDbConnect::readPasswordFile(path), QStringLiteral("secret"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("can't read the password file")));
        QCOMPARE(RyDbConnect::readPasswordFile(folder_.filePath(QStringLiteral("missing.pw"))), QString());
    }
};

QTEST_GUILESS_MAIN(TestRyDbConnect)
#include "tst_rydbconnect.moc"

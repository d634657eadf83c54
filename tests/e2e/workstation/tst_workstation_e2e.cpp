// The real workstation executable against the stand-in server: single instance, the close notification on
// SIGTERM and SIGINT, a missing main scene, the log file, the service port's error replies, a busy port and
// a "logs" folder that cannot be made, a plain server address off this PC named at start, and a visitor's
// images that a killed run left behind.

#include "appserverprocess.h"
#include "checkedcall.h"
#include "serviceclient.h"
#include "testtimeout.h"
#include "workstationprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <QDirIterator>

#include <csignal>
#include <unistd.h>

namespace {
// Qt's own libraries are built without the source context: their records say "unknown:0".
const QString recordPattern =
    QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] (\\* \\[I\\]|! \\[W\\]|!!! \\[C\\]|!!! \\[F\\]): "
                   "(?:[^:\\s][^:]*(?:::[^:]+)*:[1-9]\\d*|unknown:0):(?:\\S+ :)? .*$");
// The program's own records always name their function and line.
const QString ownRecordPattern = QStringLiteral("^\\[[^\\]]+\\] \\* \\[I\\]: (\\S+):([1-9]\\d*): ");
} // namespace

// Every test drives the workstation as a separate process and judges it from outside: by its log
// text, exit code, replies on the service port, files on disk, and the requests counted by
// `m_server`. The server is started once in initTestCase() and shared, so a test that changes its
// settings has to put them back. Most tests install and stop a workstation of their own; only the
// rows of serviceErrorRepliesKeepTheFrameType() share one, kept in `m_running` until
// cleanupTestCase().
class TestWorkstationE2e : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test and runs no test function if it fails, so the tests
    // may rely on a started server and a service id.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_serviceUuid = m_server.demo().value(QLatin1String("service_uuid")).toString();
        // A missing key also reads as an empty string, so this catches a demo description without
        // the id before install() passes it on.
        QVERIFY(!m_serviceUuid.isEmpty());
    }

    // Runs one short session and checks its log from the outside in: file names, then the shape of
    // each record, then the banner and particular records.
    void logFileHoldsBannerAndRecords()
    {
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        // The program names the file by its own clock, in its own process: the day it ran is one of the days
        // between these two readings (one day, unless the test ran across midnight).
        const QDate firstDay = QDate::currentDate();
        workstation.start();
        QVERIFY2(workstation.waitForFirstFrame(), qPrintable(workstation.logText()));
        QCOMPARE(workstation.stop(SIGTERM), 0);
        // Read only after the program has ended, so that the interval covers its last record too.
        const QDate lastDay = QDate::currentDate();

        const QStringList files = workstation.logFiles();
        QVERIFY(!files.isEmpty());
        // On one day daysTo() is 0 and one file is allowed; across midnight it is 1 and two files
        // are allowed.
        QVERIFY(files.size() <= firstDay.daysTo(lastDay) + 1);
        for (const QString& file : files) {
            QVERIFY2(file.startsWith(QLatin1String("report_")) && file.endsWith(QLatin1String(".txt")),
                     qPrintable(file));
            // The prefix "report_" is 7 characters long, so the 8 after it are the date. Qt reads
            // a two-digit year as 19yy, hence the added century: "report_31_05_09.txt" gives
            // 1931-05-09, then 2031-05-09. A name that does not parse gives an invalid date, which
            // fails the range check below.
            const QDate day = QDate::fromString(file.mid(7, 8), QStringLiteral("yy_MM_dd")).addYears(100);
            QVERIFY2(day >= firstDay && day <= lastDay, qPrintable(file));
        }
        const QStringList records = workstation.logRecords();
        // Guards the fixed indexes 0 to 2 used below, and keeps the loop from passing on an empty
        // list.
        QVERIFY(records.size() > 5);
        const QRegularExpression pattern(recordPattern);
        for (const QString& record : records)
            QVERIFY2(pattern.match(record).hasMatch(), qPrintable(record));
        // The banner opens with a rule of exactly 100 dashes after a space.
        QVERIFY(records.at(0).endsWith(QStringLiteral(" ") + QString(100, QLatin1Char('-'))));
        QVERIFY2(records.at(1).contains(QRegularExpression(
                     QStringLiteral(": New program session started on  \"[^\"]+\"  \\.\\.\\.$"))),
                 qPrintable(records.at(1)));
        QVERIFY2(records.at(2).contains(QStringLiteral(": Program version:  %1 , assembly date:  ")
                                            .arg(QStringLiteral(VARO_TEST_PROJECT_VERSION))),
                 qPrintable(records.at(2)));
        const QRegularExpression own(ownRecordPattern);
        // Group 1 of the pattern is the function name and group 2 the line: "[12:00:00.123] * [I]:
        // main:42: text" gives "main". This pins the record to the function that wrote it, which
        // the general pattern above does not.
        QCOMPARE(own.match(records.at(0)).captured(1), QStringLiteral("initLogsHandler"));
        const QStringList started =
            records.filter(QStringLiteral("Запущено WebSocket соединение с сервером приложений (%1)")
                               .arg(m_server.wsUrl().toString()));
        // One match, not at least one: a second connection to the server within this short run
        // would fail here.
        QCOMPARE(started.size(), 1);
        QCOMPARE(own.match(started.first()).captured(1), QStringLiteral("main"));
        // No debug records may reach the file; the whole text is searched, not just the split
        // records.
        QVERIFY(!workstation.logText().contains(QStringLiteral("[D]")));
        // Both server addresses are on this PC: no warning about plain links.
        QVERIFY(!workstation.logText().contains(QStringLiteral("is not encrypted")));
    }

    // A plain address of a server elsewhere is named at start; the plain one on this PC is not.
    void plainServerAddressOffThisPcIsNamedAtStart()
    {
        // Only the HTTP address is replaced; the WebSocket address still leads to the local
        // server. The program therefore has one address to warn about and one to pass over.
        WorkstationProcess workstation;
        QString error;
        // The top-level domain "invalid" is reserved and never resolves, so the test cannot reach
        // a real host. The trailing slash matters, because the log line is searched for this exact
        // text.
        const QString remote = QStringLiteral("http://appserver.invalid:8788/");
        QVERIFY2(workstation.install(m_server.wsUrl().toString(), remote, m_serviceUuid, QString(), &error),
                 qPrintable(error));
        workstation.start();
        QVERIFY2(workstation.waitForLog(
                     QStringLiteral("application server address %1 is not encrypted and not on this PC")
                         .arg(remote),
                     20000),
                 qPrintable(workstation.logText()));
        // The unreachable address must not keep the scene from coming up.
        QVERIFY2(workstation.waitForFirstFrame(), qPrintable(workstation.logText()));
        // Exactly one warning: two would mean that the local WebSocket address was named as well.
        QCOMPARE(workstation.logText().count(QStringLiteral("is not encrypted")), 1);
        QCOMPARE(workstation.stop(SIGTERM), 0);
    }

    // The screen setting decides which request the first instance has to log when the second one
    // starts.
    void secondStartShowsTheFirst_data()
    {
        QTest::addColumn<bool>("normalScreen");
        QTest::addColumn<QString>("method");
        QTest::newRow("full screen") << false << "showFullScreen";
        QTest::newRow("normal screen") << true << "showMaximized";
    }

    // The second process must end by itself with 0, while the first logs the request to show its
    // window and keeps running.
    void secondStartShowsTheFirst()
    {
        QFETCH(bool, normalScreen);
        QFETCH(QString, method);
        WorkstationProcess workstation;
        VARO_CHECKED(install(
            workstation,
            QStringLiteral("[main]\nlocal_is_normal_screen=%1\n").arg(normalScreen ? "true" : "false")));
        workstation.start();
        QVERIFY2(workstation.waitForFirstFrame(), qPrintable(workstation.logText()));

        // The same installation started again: same settings, same port.
        QProcess second;
        // The second start is a bare QProcess, so its environment is set up here.
        // setProcessEnvironment() replaces the whole environment, so the copy starts from the
        // system's. The offscreen platform lets it run without a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.start(workstation.directory() + QStringLiteral("/vezudede"), {});
        // If the second program stays up as an instance of its own, this wait times out and fails;
        // the QProcess destructor then kills it.
        QVERIFY(second.waitForFinished(20000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // Waits instead of reading the log once: the first process writes its record in its own
        // time, and that may be after the second has ended.
        QVERIFY2(workstation.waitForLog(QStringLiteral("service request ") + method),
                 qPrintable(workstation.logText()));
        QVERIFY(workstation.isRunning());
        // Two starts on one day: two banners in the same file.
        QCOMPARE(workstation.logText().count(QStringLiteral("New program session started on")), 2);
        QCOMPARE(workstation.stop(SIGTERM), 0);
    }

    // Both signals must lead to the same orderly shutdown, so the rows differ in nothing but the
    // number.
    void closeNotificationWhenStopped_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // Two clients are connected when the signal arrives: one that subscribed to the event and one
    // that did not. The first must get the notification, the second nothing but the closing of its
    // socket.
    void closeNotificationWhenStopped()
    {
        QFETCH(int, signalNumber);
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        workstation.start();
        QVERIFY2(workstation.waitForFirstFrame(), qPrintable(workstation.logText()));

        ServiceClient subscriber;
        QVERIFY(subscriber.open(workstation.servicePort()));
        subscriber.socket.sendTextMessage(QString::fromUtf8(ServiceClient::request(
            QStringLiteral("subscribe"), {{QStringLiteral("event"), QStringLiteral("closeApplication")}})));
        ServiceClient bystander;
        QVERIFY(bystander.open(workstation.servicePort()));
        // A round trip on the same connection proves the subscription was read.
        subscriber.socket.sendTextMessage(
            QString::fromUtf8(ServiceClient::request(QStringLiteral("marker"))));
        // The reply to "marker" is frame 0. The subscription is expected to bring no frame of its
        // own, which is why the notification is looked for at index 1 below.
        QVERIFY(subscriber.waitForFrames(1));

        // Created before the stop, since a spy records only what is emitted after its
        // construction. The socket may close while stop() is still waiting, and QSignalSpy::wait()
        // counts only new signals, so the check further down first looks at what the spy already
        // holds.
        QSignalSpy bystanderClosed(&bystander.socket, &QWebSocket::disconnected);
        QCOMPARE(workstation.stop(signalNumber), 0);
        QVERIFY(subscriber.waitForFrames(2));
        const ServiceClient::Frame notify = subscriber.frames.at(1);
        // The notification is binary although this client subscribed with a text frame; only
        // direct replies follow the type of the request.
        QVERIFY(notify.isBinary);
        const QJsonObject object = QJsonDocument::fromJson(notify.data).object();
        QCOMPARE(object.value(QLatin1String("method")).toString(), QStringLiteral("notify"));
        QCOMPARE(object.value(QLatin1String("params")).toObject().value(QLatin1String("event")).toString(),
                 QStringLiteral("closeApplication"));
        QCOMPARE(
            object.value(QLatin1String("params")).toObject().value(QLatin1String("programm_name")).toString(),
            QStringLiteral("vezudede"));
        // Whatever the program sent the bystander came before its socket closed.
        QVERIFY(!bystanderClosed.isEmpty() || bystanderClosed.wait(testTimeout(5000)));
        // Meaningful only after the wait for the disconnect: before it, a stray frame could still
        // be on its way.
        QCOMPARE(bystander.frames.size(), 0);
        QVERIFY(workstation.logText().contains(QStringLiteral("event loop ended with 0")));
    }

    // Changes three settings on the server while the workstation runs, one at a time, and
    // recognises each change by the requests it triggers. Each count is taken just before its
    // change, so requests from the start or from an earlier step are not mistaken for the effect.
    void settingsChangesReachTheirConsumers()
    {
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        workstation.start();
        QVERIFY2(workstation.waitForFirstFrame(), qPrintable(workstation.logText()));
        // The first statistics go out a second after start.
        QTRY_VERIFY_WITH_TIMEOUT(statisticRequests() > 0, 15000);
        // Serves both as the value to restore and as the source of the changed values; the test
        // needs at least two zones in it, because it uses at(0) and at(1).
        const QJsonArray zones = m_server.demo().value(QLatin1String("statistic_zone_id_list")).toArray();
        // Back to the demo's own settings for the other tests, also when a check fails.
        const auto restore = qScopeGuard([this, zones] {
            // The demo keeps its original `zone_id` under the name `entrance_zone_id`. The guard
            // is declared after the workstation and so runs before its destructor: when a check
            // fails early, the restored settings go out while the program may still be running.
            m_server.control(
                QStringLiteral("/control/service_settings"),
                {{"settings",
                  QJsonObject{{"zone_id", m_server.demo().value(QLatin1String("entrance_zone_id"))},
                              {"statistic_zone_id_list", zones},
                              {"check_point_id_list",
                               m_server.demo().value(QLatin1String("check_point_id_list"))}}}});
        });

        const int zoneLookups = int(m_server.log().count(QStringLiteral("/api/1.0/codifier/zones")));
        VARO_CHECKED(changeSettings({{"zone_id", zones.at(1)}}));
        // The changed zone must be looked up once: the comparison waits for the old count plus
        // one, not merely for growth.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.log().count(QStringLiteral("/api/1.0/codifier/zones")),
                                  zoneLookups + 1, 10000);

        QTRY_VERIFY_WITH_TIMEOUT(statisticRequests() >= 5, 15000);
        const int statistics = statisticRequests();
        VARO_CHECKED(changeSettings({{"statistic_zone_id_list", QJsonArray{zones.at(0)}}}));
        // Any growth of the total is enough here.
        QTRY_VERIFY_WITH_TIMEOUT(statisticRequests() > statistics, 10000);

        const int listings = int(m_server.log().count(QStringLiteral("/api/1.0/codifier/check_point")));
        VARO_CHECKED(changeSettings(
            {{"check_point_id_list",
              QJsonArray{m_server.demo().value(QLatin1String("check_point_id_list")).toArray().at(0)}}}));
        // Unlike the zone lookup, more than one new listing is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_server.log().count(QStringLiteral("/api/1.0/codifier/check_point")) > listings, 10000);

        QCOMPARE(workstation.stop(SIGTERM), 0);
    }

    // The scene path points into an existing but empty temporary folder, so the file is certain to
    // be absent on every machine.
    void missingMainSceneEndsWithMinusOne()
    {
        WorkstationProcess workstation;
        VARO_CHECKED(install(
            workstation,
            QStringLiteral("[main]\nlocal_qml_path=%1/no-such-scene.qml\n").arg(m_missingDir.path())));
        workstation.start();
        QCOMPARE(workstation.waitForExit(30000), -1);
        const QString log = workstation.logText();
        // The exit code alone does not tell where it came from; the log shows that the event loop
        // returned it, and the next check that the missing file was named.
        QVERIFY2(log.contains(QStringLiteral("event loop ended with -1")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("no-such-scene.qml")));
    }

    // Builds eight rows: four faulty requests, each sent once as text and once as binary.
    void serviceErrorRepliesKeepTheFrameType_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("isBinary");
        QTest::addColumn<QString>("message");

        for (bool binary : {false, true}) {
            const char* type = binary ? "binary" : "text";
            QTest::addRow("method not found, %s", type)
                << ServiceClient::request(QStringLiteral("restart")) << binary << "Method Not Found";
            // A null QString becomes an empty JSON string, so the key is present with an empty
            // value. This row tests an empty event, not a missing one.
            QTest::addRow("empty event, %s", type)
                << ServiceClient::request(QStringLiteral("subscribe"), {{QStringLiteral("event"), QString()}})
                << binary << "Subscribe event is empty";
            QTest::addRow("unknown event, %s", type)
                << ServiceClient::request(QStringLiteral("subscribe"),
                                          {{QStringLiteral("event"), QStringLiteral("doorOpened")}})
                << binary << "Subscribe event Not Found";
            // Nothing can be parsed from this, so the program has neither a method nor an id to go
            // by and must still answer.
            QTest::addRow("not JSON, %s", type) << QByteArray("}{") << binary << "Parse error";
        }
    }

    // Sends one faulty request per row and expects an error reply in the same kind of frame. Each
    // row opens a new connection, so the first frame it receives belongs to its own request.
    void serviceErrorRepliesKeepTheFrameType()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, isBinary);
        QFETCH(QString, message);
        // Qt Test calls this function once per row. The first call starts the program and the
        // later ones reuse it, which saves a start for each row; a local variable would not
        // outlive the call.
        if (!m_running) {
            m_running.reset(new WorkstationProcess);
            VARO_CHECKED(install(*m_running));
            m_running->start();
            QVERIFY2(m_running->waitForFirstFrame(), qPrintable(m_running->logText()));
        }
        ServiceClient client;
        QVERIFY(client.open(m_running->servicePort()));
        client.send(frame, isBinary);
        QVERIFY(client.waitForFrames(1));
        QCOMPARE(client.frames.first().isBinary, isBinary);
        QCOMPARE(QJsonDocument::fromJson(client.frames.first().data)
                     .object()
                     .value(QLatin1String("error"))
                     .toObject()
                     .value(QLatin1String("message"))
                     .toString(),
                 message);
    }

    // The other server listens but nothing here reads from a connection or writes to it, so the
    // program meets a port that is open and silent.
    void servicePortHeldByAnotherProgram()
    {
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        QTcpServer other;
        // The port must be taken before the start; otherwise the workstation would get it first.
        QVERIFY(other.listen(QHostAddress::LocalHost, workstation.servicePort()));
        workstation.start();
        // The probe gives up within its bound; the program ends with a failure that a kiosk session restarts
        // (tst_serviceport_e2e has the other ways a stranger answers).
        QCOMPARE(workstation.waitForExit(30000), 3);
        const QString log = workstation.logText();
        // The three messages follow the program's path: it cannot listen on the port, cannot reach
        // an instance of itself there either, and so gives up.
        QVERIFY(log.contains(QStringLiteral("can't start listen service web socket server on port")));
        QVERIFY(log.contains(QStringLiteral("can't connect to serviceWebSocketServer on port")));
        QVERIFY(log.contains(
            QStringLiteral("service port %1 is held by a program that does not answer as this one")
                .arg(workstation.servicePort())));
        // The program must end before it shows anything to the user.
        QVERIFY(!log.contains(QStringLiteral("first frame shown")));
    }

    void logsFolderThatCannotBeMade()
    {
        WorkstationProcess workstation;
        VARO_CHECKED(install(workstation));
        // A plain file under the folder's name makes creating the folder fail, whatever rights the
        // test runs with. Opening it for writing is enough to create it.
        QFile blocker(workstation.directory() + QStringLiteral("/logs"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        workstation.start();
        // Every record is lost and said so on standard output; the program itself goes on.
        QTRY_VERIFY_WITH_TIMEOUT(workstation.standardOutput().count(" \r\n") >= 3, 30000);
        ServiceClient client;
        // An accepted connection shows that the program got as far as its service port without a
        // log file.
        QVERIFY(client.openWithin(workstation.servicePort(), 30000));
        // Taken just before the stop, so that the comparison below counts only what the shutdown
        // adds.
        const int before = int(workstation.standardOutput().count(" \r\n"));
        QCOMPARE(workstation.stop(SIGTERM), 0);
        // The shutdown's own records are lost the same way.
        QVERIFY(workstation.standardOutput().count(" \r\n") > before);
        // "Program version" is part of the banner: its absence shows that the text of lost records
        // is not printed in their place.
        QVERIFY(!workstation.standardOutput().contains("Program version"));
        // The program must not remove or replace the file that stands in its way.
        QVERIFY(QFileInfo(workstation.directory() + QStringLiteral("/logs")).isFile());
    }

    // A workstation killed in the middle of a memo (thumbs taken, passport photo shown) leaves them in its
    // run's folder; the next start removes them before anyone works, and leaves the folder of a workstation
    // running beside it alone. A workstation that ends normally leaves nothing.
    void visitorDataOfAKilledRunRemovedAtStart()
    {
        // A temporary folder of the test's own, passed to all three workstations as TMPDIR: they
        // see each other's run folders, but none from other programs or earlier tests.
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        // The folder carries the effective user id, and each run's folder inside it the process
        // id: user 1000 and process 4711 give "varo-visitor-1000/run-4711".
        const QDir root(temp.filePath(QStringLiteral("varo-visitor-%1").arg(::geteuid())));
        const auto runFolder = [&root](const WorkstationProcess& workstation) {
            return root.filePath(QStringLiteral("run-%1").arg(workstation.processId()));
        };
        // As the enrolment and the memo write them: a folder of its own for each use.
        const auto plant = [](const QString& folder, const QString& use, const QString& file) {
            // Two bytes are enough, because the checks look only at paths. mkpath() also succeeds
            // on an existing folder, so several files can go into the same one.
            return QDir(folder).mkpath(use) && writeFile(QDir(folder).filePath(use + "/" + file), "BM");
        };

        WorkstationProcess killed;
        VARO_CHECKED(install(killed));
        // Must come before start(): a process gets its environment when it is created.
        killed.setEnvironment(QStringLiteral("TMPDIR"), temp.path());
        killed.start();
        QVERIFY2(killed.waitForFirstFrame(), qPrintable(killed.logText()));
        // Stored while the process runs, because the path is built from its id and is still needed
        // after the kill.
        const QString killedRun = runFolder(killed);
        QVERIFY2(QFileInfo(killedRun).isDir(), qPrintable(killedRun));
        // Masks out the owner's rights: 0700 leaves nothing and passes, while 0750 would leave
        // read and enter for the group and fail.
        QCOMPARE(QFileInfo(root.path()).permissions() & othersMayEnter, QFile::Permissions());
        QVERIFY(plant(killedRun, "thumbs-a1b2c3", "template1.bmp"));
        QVERIFY(plant(killedRun, "thumbs-a1b2c3", "template1_1.bmp"));
        QVERIFY(plant(killedRun, "photo-d4e5f6", "varoUdlPhotoQwErTy.bmp"));
        // SIGKILL cannot be caught, so none of the program's own clean-up runs. The next line
        // makes sure of that; without a folder left behind, the rest would prove nothing.
        killed.stop(SIGKILL);
        QVERIFY(QFileInfo(killedRun).isDir());

        WorkstationProcess beside;
        VARO_CHECKED(install(beside));
        beside.setEnvironment(QStringLiteral("TMPDIR"), temp.path());
        beside.start();
        QVERIFY2(beside.waitForFirstFrame(), qPrintable(beside.logText()));
        // The one started first found the killed run's folder too: it is gone already.
        QVERIFY2(beside.waitForLog(QStringLiteral("visitor data of 1 earlier run(s) removed")),
                 qPrintable(beside.logText()));
        QVERIFY(!QFileInfo::exists(killedRun));
        // The lock file lies next to the run's folder, not in it, so it needs a check of its own.
        QVERIFY(!QFileInfo::exists(killedRun + QStringLiteral(".lock")));
        // Lock files are left out of this list, since the running workstation may hold one.
        QCOMPARE(filesUnder(root.path()), QStringList());

        // A second installation starting while the first runs: the first one's memo stays.
        const QString besideRun = runFolder(beside);
        QVERIFY(plant(besideRun, "photo-g7h8i9", "varoUdlPhotoAsDfGh.bmp"));
        WorkstationProcess next;
        VARO_CHECKED(install(next));
        next.setEnvironment(QStringLiteral("TMPDIR"), temp.path());
        next.start();
        QVERIFY2(next.waitForFirstFrame(), qPrintable(next.logText()));
        // Both the log and the files are checked: the new start must neither report a removal nor
        // touch the one file planted for the running workstation.
        QVERIFY(!next.logText().contains(QStringLiteral("earlier run(s) removed")));
        QCOMPARE(filesUnder(root.path()),
                 QStringList{root.relativeFilePath(besideRun) + "/photo-g7h8i9/varoUdlPhotoAsDfGh.bmp"});

        // Ended normally: their folders go with them.
        QCOMPARE(beside.stop(SIGTERM), 0);
        QCOMPARE(next.stop(SIGTERM), 0);
        // Lists hidden and system entries, folders and lock files too, unlike filesUnder(). An
        // empty list also results if the root folder itself is gone, so either outcome passes.
        QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList());
    }

    // `m_running` is null when the error reply test did not run, for instance when a single test
    // was chosen on the command line. Otherwise the shared workstation must still end normally
    // after all the faulty requests.
    void cleanupTestCase()
    {
        if (m_running)
            QCOMPARE(m_running->stop(SIGTERM), 0);
    }

private:
    // All rights of group and others; ANDed with a folder's permissions, it must give an empty
    // set.
    static constexpr QFile::Permissions othersMayEnter = QFile::ReadGroup | QFile::WriteGroup |
                                                         QFile::ExeGroup | QFile::ReadOther |
                                                         QFile::WriteOther | QFile::ExeOther;

    // False if the file cannot be opened or fewer bytes were written than given; write() returns
    // -1 on an error, which does not match the size either.
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Every file below `path` (lock files aside), relative to it.
    static QStringList filesUnder(const QString& path)
    {
        QStringList files;
        // Hidden and system files are included, so a leftover cannot escape by its name. The order
        // of the entries is not defined, so a caller expecting several files would have to sort
        // the list first.
        QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(path).relativeFilePath(it.next());
            if (!file.endsWith(QLatin1String(".lock")))
                files.append(file);
        }
        return files;
    }

    // The server counts statistic requests under several keys; this adds them up, so counts of 2
    // and 3 give 5. A reply without "requests" gives 0, which the polling callers read as nothing
    // sent yet.
    int statisticRequests()
    {
        const QJsonObject requests = m_server.control(QStringLiteral("/control/statistic"))
                                         .value(QLatin1String("requests"))
                                         .toObject();
        int total = 0;
        for (auto it = requests.constBegin(); it != requests.constEnd(); ++it)
            total += it.value().toInt();
        return total;
    }

    // Sends only the keys to be changed. An empty reply counts as a failure. QVERIFY2 returns from
    // this helper only, not from the test, so callers wrap the call in VARO_CHECKED.
    void changeSettings(const QJsonObject& settings)
    {
        QVERIFY2(!m_server.control(QStringLiteral("/control/service_settings"), {{"settings", settings}})
                      .isEmpty(),
                 qPrintable(m_server.errorString()));
    }

    // Points the workstation at the shared server; `extra` is further settings text, section
    // header included. As in changeSettings(), a failure here does not end the calling test by
    // itself.
    void install(WorkstationProcess& workstation, const QString& extra = QString())
    {
        QString error;
        QVERIFY2(workstation.install(m_server.wsUrl().toString(), m_server.httpUrl().toString(),
                                     m_serviceUuid, extra, &error),
                 qPrintable(error));
    }

    // Declared before `m_running` and so destroyed after it: a workstation still held there goes
    // before its server does.
    AppServerProcess m_server;
    QString m_serviceUuid;
    // Stays empty; only its path is used, as a place where no scene file exists.
    QTemporaryDir m_missingDir;
    std::unique_ptr<WorkstationProcess> m_running;
};

// A QCoreApplication is enough here: the test itself uses only sockets and processes, and the
// windows belong to the workstation's own process. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWorkstationE2e)
#include "tst_workstation_e2e.moc"

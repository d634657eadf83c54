// The keys command line on the demo campus (tools/keys/sql/*_demo.sql) in databases made by the test: the
// journal of building Б, one monitor pass announcing both sections and the next announcing nothing, a claim
// granted, and wrong calls.

#include "localsettingsfolder.h"
#include "requireservice.h"
#include "skuddatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
const QString buildingB = QStringLiteral("6b0f3f0e-2b7a-4c55-9b0e-000000000102");
}

class TestKeysTool : public QObject
{
    Q_OBJECT

private:
    SkudDatabase db_;
    QTemporaryDir config_;

    // Runs the tool; its exit code, and its output in *out.
    int run(const QStringList& arguments, QString* out)
    {
        QProcess process;
        process.start(QStringLiteral(VARO_BIN_DIR "/keys"),
                      QStringList{QStringLiteral("--config"), config_.path()} + arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        *out = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitCode();
    }

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_SERVICE(SkudDatabase::unavailableReason(true));
        QVERIFY(QFile::exists(QStringLiteral(VARO_BIN_DIR "/keys")));
        const QString failure = db_.create(true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(SkudDatabase::execFile(db_.skud(),
                                       QStringLiteral(VARO_SOURCE_DIR "/tools/keys/sql/skud_demo.sql")));
        QVERIFY(SkudDatabase::execFile(db_.legacy(),
                                       QStringLiteral(VARO_SOURCE_DIR "/tools/keys/sql/legacy_demo.sql")));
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
        QCOMPARE(lines.size(), 8);
        QVERIFY(lines.at(1).endsWith(QStringLiteral("| Волков Д.И. | Актовый зал | Заявка")));
        QCOMPARE(run({QStringLiteral("journal"), buildingB, QStringLiteral("--outdoor")}, &out), 0);
        QVERIFY(out.endsWith(QStringLiteral("| Кузнецов А. | 201 | +7 912 345-67-03\n")));
    }

    void monitorPassOnceThenNothing()
    {
        QString out;
        QCOMPARE(run({QStringLiteral("monitor"), buildingB}, &out), 0);
        const QStringList lines = out.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Вышли из здания с ключами: "));
        QVERIFY(lines.value(1).startsWith(
            QStringLiteral("Иванов Сергей Петрович (+7 912 345-67-01) вышел с ключом 101 в ")));
        QVERIFY(lines.value(1).endsWith(QStringLiteral(" через Главный вход корпуса Б")));
        QCOMPARE(lines.value(2), QString());
        QCOMPARE(lines.value(3), QStringLiteral("Вернулись в здание: "));
        QVERIFY(lines.value(4).startsWith(
            QStringLiteral("Кузнецов Андрей  (+7 912 345-67-03) вернулся с ключом 201 в ")));
        QCOMPARE(run({QStringLiteral("monitor"), buildingB}, &out), 0);
        QCOMPARE(out, QStringLiteral("Nothing to announce.\n"));
    }

    void claimGranted()
    {
        QSqlQuery claim;
        QVERIFY(SkudDatabase::exec(
            db_.skud(),
            QStringLiteral("SELECT j.id, k.id FROM skud.key_moving_journal j JOIN skud.zones z ON"
                           " z.id = j.zones_id JOIN skud.keys k ON k.zones_id = j.zones_id"
                           " WHERE j.event_type_id = 2 AND z.name = '203'"),
            {}, &claim));
        QVERIFY(claim.next());
        QString out;
        QCOMPARE(run({QStringLiteral("claim"), claim.value(0).toString(), claim.value(1).toString(),
                      QStringLiteral("--guard"), QUuid::createUuid().toString(QUuid::WithoutBraces),
                      QStringLiteral("--grant")},
                     &out),
                 0);
        QCOMPARE(out, QStringLiteral("granted: Попова Елена Андреевна, 203\n"));
        QCOMPARE(run({QStringLiteral("journal"), buildingB}, &out), 0);
        QVERIFY(out.startsWith(QStringLiteral("keys 28, in hand 5, moved 1, claims 1\n")));
    }

    void wrongCalls_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{QStringLiteral("open")} << 2;
        QTest::newRow("not an id") << QStringList{QStringLiteral("monitor"),
                                                  QStringLiteral("'; DROP TABLE x; --")}
                                   << 2;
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

QTEST_GUILESS_MAIN(TestKeysTool)
#include "tst_keystool.moc"

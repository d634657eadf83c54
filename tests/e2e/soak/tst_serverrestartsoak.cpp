// A guard's session through twenty restarts of the application server: the real program objects and scene in
// this process, the stand-in server killed (and now and then stopped) and started again on its store while
// passages stream through the building's turnstiles. Afterwards the guard is still signed in, on the server
// too, the journal columns and the counts are what a fresh start would show, and every request sent got its
// one answer. The functions run in order on one program. Memory over the cycles: bench_soak.
#include "checkpointjournalapimodel.h"
#include "scenedriver.h"
#include "sceneprogram.h"
#include "securityqmlapp.h"
#include "serverrestartsoak.h"
#include "testtimeout.h"
#include "varoclientlocationstatistic.h"
#include "varovezudedeapisettings.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int restarts = 20;
constexpr double passagesPerSecond = 10;

// The first difference between two journals, or empty when they are equal.
QString journalDifference(const QList<QVariantMap>& soaked, const QList<QVariantMap>& fresh)
{
    for (int row = 0; row < qMax(soaked.size(), fresh.size()); ++row) {
        const QVariantMap left = soaked.value(row);
        const QVariantMap right = fresh.value(row);
        if (left != right) {
            return QStringLiteral("row %1 of %2 (fresh: %3): %4 / fresh %5")
                .arg(row)
                .arg(soaked.size())
                .arg(fresh.size())
                .arg(left.value(QStringLiteral("eventId")).toString(),
                     right.value(QStringLiteral("eventId")).toString());
        }
    }
    return QString();
}

QString countsDifference(const QVariantMap& soaked, const QVariantMap& fresh)
{
    QStringList differences;
    for (auto it = fresh.constBegin(); it != fresh.constEnd(); ++it) {
        if (soaked.value(it.key()) != it.value())
            differences.append(QStringLiteral("%1 %2 (fresh %3)")
                                   .arg(it.key(), soaked.value(it.key()).toString(), it.value().toString()));
    }
    return differences.join(QStringLiteral(", "));
}
} // namespace

class TestServerRestartSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twentyRestartsUnderAPassageStream();
    void guardStaysSignedIn();
    void journalColumnsCaughtUp();
    void countsCaughtUp();
    void signOutClosesTheSessionOnTheRestartedServer();

private:
    SceneProgram program_;
    std::unique_ptr<ServerRestartSoak> soak_;
};

void TestServerRestartSoak::initTestCase()
{
    // Every reply the program does not wait for is a debug line; twenty cycles make thousands.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QString error;
    QVERIFY2(program_.start(&error), qPrintable(error));
    soak_ = std::make_unique<ServerRestartSoak>(program_);
    QVERIFY2(soak_->start(passagesPerSecond), qPrintable(soak_->errorString()));
}

void TestServerRestartSoak::twentyRestartsUnderAPassageStream()
{
    for (int i = 0; i < restarts; ++i) {
        QVERIFY2(soak_->cycle(ServerRestartSoak::plannedHardKill(i), ServerRestartSoak::plannedDownMs(i),
                              ServerRestartSoak::plannedUpMs(i)),
                 qPrintable(soak_->errorString()));
    }
    // After the last restart the stream goes on, the columns receive it and the link answers requests.
    QList<std::shared_ptr<QSignalSpy>> inserted;
    for (CheckPointJournalApiModel* journal : soak_->journals())
        inserted.append(std::make_shared<QSignalSpy>(journal, &CheckPointJournalApiModel::newDataInserted));
    const int answered = soak_->requests().server;
    QTRY_VERIFY_WITH_TIMEOUT(soak_->requests().server > answered, testTimeout(10000));
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(inserted.cbegin(), inserted.cend(), [](const auto& spy) { return !spy->isEmpty(); }),
        testTimeout(10000));

    // The last restart hides a passage of the guard from the program: only what it does on reconnecting can
    // show it.
    QVERIFY2(soak_->changeWhileAway(1000), qPrintable(soak_->errorString()));
    QVERIFY2(soak_->finish(), qPrintable(soak_->errorString()));
    QCOMPARE(soak_->pendingRequests(), 0);
    QCOMPARE(soak_->requests().duplicate, 0);
    // Requests went out while the server was away too, and had their answer from the link.
    const ServerRestartSoak::Requests requests = soak_->requests();
    QVERIFY(requests.noConnection + requests.connectionLost > 0);
    QCOMPARE(requests.otherError, 0);
}

void TestServerRestartSoak::guardStaysSignedIn()
{
    QVERIFY(program_.app()->isAuthorized());
    QVERIFY(!soak_->isAuthorizationInterrupted());
    SceneDriver driver(program_.engine());
    driver.setWindow(program_.window());
    QVERIFY(!driver.isShown("signInPanel"));
    QVERIFY(!driver.isShown("disconnectedPanel"));
    // The restarted server still knows the session the guard opened before the first kill.
    const QJsonArray sessions = program_.server().state().value(QLatin1String("sessions")).toArray();
    const auto session = std::find_if(sessions.cbegin(), sessions.cend(), [this](const QJsonValue& value) {
        return QUuid::fromString(value.toObject().value(QLatin1String("id")).toString()) ==
               soak_->sessionId();
    });
    QVERIFY(session != sessions.cend());
    QVERIFY((*session).toObject().value(QLatin1String("closed_at")).isNull());
}

void TestServerRestartSoak::journalColumnsCaughtUp()
{
    QTRY_VERIFY_WITH_TIMEOUT(soak_->journals().first()->indexOfKey(soak_->awayEventId()) >= 0,
                             testTimeout(10000));
    for (CheckPointJournalApiModel* journal : soak_->journals()) {
        CheckPointJournalApiModel fresh;
        fresh.setLimit(journal->limit());
        fresh.setCheckPointIdList(QVariant::fromValue(journal->checkPointIds()));
        QSignalSpy refreshed(&fresh, &VaroBaseApiTableModel::refreshed);
        fresh.refresh();
        QVERIFY(refreshed.wait(testTimeout(10000)));
        QVERIFY(fresh.count() > 0);
        const QList<QVariantMap> freshRows = ServerRestartSoak::rows(&fresh);
        QTRY_VERIFY2_WITH_TIMEOUT(journalDifference(ServerRestartSoak::rows(journal), freshRows).isEmpty(),
                                  qPrintable(journalDifference(ServerRestartSoak::rows(journal), freshRows)),
                                  testTimeout(10000));
    }
}

void TestServerRestartSoak::countsCaughtUp()
{
    VaroVezudedeApiSettings* settings = program_.settings();
    VaroClientLocationStatistic fresh(nullptr);
    fresh.setCurrentBuildingId(settings->buildingId());
    fresh.setStatisticZoneIdList(settings->statisticZoneIdList());
    fresh.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!fresh.isRequestActive() && !fresh.isNeedSendUpdate(), testTimeout(10000));
    QVERIFY(fresh.allClient() > 0);
    const QVariantMap freshCounts = ServerRestartSoak::counts(&fresh);
    QTRY_VERIFY2_WITH_TIMEOUT(
        countsDifference(ServerRestartSoak::counts(program_.statistic()), freshCounts).isEmpty(),
        qPrintable(countsDifference(ServerRestartSoak::counts(program_.statistic()), freshCounts)),
        testTimeout(10000));
}

void TestServerRestartSoak::signOutClosesTheSessionOnTheRestartedServer()
{
    program_.app()->closeSession();
    QVERIFY(!program_.app()->isAuthorized());
    const auto closedAt = [this] {
        const QJsonArray sessions = program_.server().state().value(QLatin1String("sessions")).toArray();
        for (const QJsonValue& value : sessions) {
            const QJsonObject session = value.toObject();
            if (QUuid::fromString(session.value(QLatin1String("id")).toString()) == soak_->sessionId())
                return session.value(QLatin1String("closed_at")).toString();
        }
        return QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!closedAt().isEmpty(), testTimeout(5000));
}

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    TestServerRestartSoak test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverrestartsoak.moc"

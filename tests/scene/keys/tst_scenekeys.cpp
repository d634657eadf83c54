// The key desk as a guard uses it: the real scene and program objects, with the desk turned on in the local
// settings, against the demo campus in a real access-control database and the legacy journal's stand-in
// made by the test. The functions run in order on one program: signed out, then the queue, a grant, a
// cancellation, a key issued and taken back, the exit monitor's announcement, screenshots.

#include "keydeskobject.h"
#include "keyjournalmodel.h"
#include "requireservice.h"
#include "scenedriver.h"
#include "sceneprogram.h"
#include "scenesignin.h"
#include "securityqmlapp.h"
#include "skuddatabase.h"
#include "testtimeout.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString buildingB = QStringLiteral("6b0f3f0e-2b7a-4c55-9b0e-000000000102");
constexpr int timeoutMs = 15000;

struct Row
{
    QString first;
    QString second;
};
} // namespace

class TestSceneKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingWithoutASignedInGuard();
    void deskShowsKeysInHandAndClaims();
    void grantedClaimPutsKeyInClaimantsHand();
    void newClaimRaisesBannerAndCancelLeavesHolder();
    void issuedKeyInHandReturnedKeyGone();
    void exitAnnouncementShownUntilAcknowledged();
    void cleanupTestCase();

private:
    // The shown rows of a list: holder and room of the keys in hand, claimant and room of the claims.
    QList<Row> rows(const char* prefix, const char* first, const char* second) const;
    QList<Row> inHand() const { return rows("keyInHandPrefix", "holder", "room"); }
    QList<Row> claims() const { return rows("keyClaimPrefix", "claimant", "room"); }
    int indexOf(const QList<Row>& list, const QString& first, const QString& second) const;
    // A click on the item once it is shown and enabled: a row's buttons are drawn a moment after the row
    // itself.
    bool clickWhenShown(const char* key, const QString& suffix) const;
    // The colour kind of a shown key in hand (2: out of the building), -1 when it is not shown.
    int colourOf(const QString& holder, const QString& room) const;
    QString claimId(const QString& surname, const QString& room);
    int decisions(const QString& claim);
    QString holderOf(const QString& room);

    SkudDatabase db_;
    SceneProgram program_;
    std::unique_ptr<SceneDriver> driver_;
    std::unique_ptr<SceneSignIn> signIn_;
};

void TestSceneKeys::initTestCase()
{
    VARO_REQUIRE_SERVICE(SkudDatabase::unavailableReason(true));
    const QString failure = db_.create(true);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(
        SkudDatabase::execFile(db_.skud(), QStringLiteral(VARO_SOURCE_DIR "/tools/keys/sql/skud_demo.sql")));
    QVERIFY(SkudDatabase::execFile(db_.legacy(),
                                   QStringLiteral(VARO_SOURCE_DIR "/tools/keys/sql/legacy_demo.sql")));
    program_.addSettings(db_.settings() + "[keys]\ndesk=true\nbuilding=" + buildingB.toUtf8() +
                         "\nrefresh_seconds=1\n");
    QString error;
    QVERIFY2(program_.start(&error), qPrintable(error));
    driver_ = std::make_unique<SceneDriver>(program_.engine());
    driver_->setWindow(program_.window());
    signIn_ = std::make_unique<SceneSignIn>(program_, *driver_);
    QVERIFY(driver_->resizeWindow(1024, 768));
    QVERIFY(program_.keyDesk());
}

void TestSceneKeys::cleanupTestCase()
{
    signIn_.reset();
    driver_.reset();
}

QList<Row> TestSceneKeys::rows(const char* prefix, const char* first, const char* second) const
{
    QList<Row> found;
    for (int i = 0;; ++i) {
        QQuickItem* row = driver_->shownItem(QString::fromLatin1(prefix), QString::number(i));
        if (!row)
            return found;
        found.append({row->property(first).toString(), row->property(second).toString()});
    }
}

bool TestSceneKeys::clickWhenShown(const char* key, const QString& suffix) const
{
    QQuickItem* item = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                item = driver_->shownItem(QString::fromLatin1(key), suffix);
                return item && item->isEnabled();
            },
            testTimeout(timeoutMs)))
        return false;
    return driver_->click(item);
}

int TestSceneKeys::indexOf(const QList<Row>& list, const QString& first, const QString& second) const
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).first == first && list.at(i).second == second)
            return i;
    }
    return -1;
}

int TestSceneKeys::colourOf(const QString& holder, const QString& room) const
{
    const int index = indexOf(inHand(), holder, room);
    QQuickItem* row = index < 0 ? nullptr : driver_->shownItem("keyInHandPrefix", QString::number(index));
    return row ? row->property("colorType").toInt() : -1;
}

QString TestSceneKeys::claimId(const QString& surname, const QString& room)
{
    return SkudDatabase::scalar(db_.skud(),
                                QStringLiteral("SELECT j.id FROM skud.key_moving_journal j"
                                               " JOIN skud.client c ON c.id = j.client_id"
                                               " JOIN skud.zones z ON z.id = j.zones_id"
                                               " WHERE j.event_type_id = 2 AND c.surname = ? AND z.name = ?"
                                               " ORDER BY j.event_date DESC LIMIT 1"),
                                {surname, room})
        .toString();
}

int TestSceneKeys::decisions(const QString& claim)
{
    return SkudDatabase::scalar(db_.skud(),
                                QStringLiteral("SELECT count(*) FROM skud.key_moving_journal"
                                               " WHERE last_journal_id = ? AND event_type_id IN (3, 7)"),
                                {claim})
        .toInt();
}

// The surname of whoever holds the (first) key of a room of building Б, empty when it is on the board.
QString TestSceneKeys::holderOf(const QString& room)
{
    return SkudDatabase::scalar(
               db_.skud(),
               QStringLiteral("SELECT c.surname FROM skud.keys k"
                              " JOIN skud.zones z ON z.id = k.zones_id"
                              " JOIN skud.key_journal_event_type e ON e.id = k.event_type_id"
                              " JOIN skud.key_moving_journal l ON l.id = k.last_key_moving_journal_id"
                              " JOIN skud.client c ON c.id = l.client_id"
                              " WHERE z.name = ? AND z.building_id = ? AND e.is_in_hand"
                              " ORDER BY k.name LIMIT 1"),
               {room, buildingB})
        .toString();
}

void TestSceneKeys::nothingWithoutASignedInGuard()
{
    QVERIFY(signIn_->signOut());
    KeyDeskObject* desk = program_.keyDesk();
    QVERIFY(desk->guardId().isNull());
    QVERIFY(driver_->isShown("pageInputBlocker"));
    // Asked all the same (as a stale view would): refused, nothing written.
    const QString claim = claimId(QStringLiteral("Попова"), QStringLiteral("203"));
    QVERIFY(!claim.isEmpty());
    QSignalSpy finished(desk, &KeyDeskObject::actionFinished);
    desk->grant(claim, QUuid::createUuid().toString(QUuid::WithoutBraces));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(decisions(claim), 0);

    QVERIFY2(signIn_->byPin(1), qPrintable(signIn_->failure()));
    QCOMPARE(desk->guardId(), program_.app()->clientId());
}

void TestSceneKeys::deskShowsKeysInHandAndClaims()
{
    QQuickItem* button = driver_->item("pageButtonPrefix", QStringLiteral("2"));
    QVERIFY(button && button->isEnabled());
    QVERIFY(driver_->click(button));
    QTRY_VERIFY_WITH_TIMEOUT(driver_->isShown("keyDeskPage"), testTimeout(timeoutMs));
    QVERIFY(!driver_->isShown("keyEmptyPage"));
    // The demo campus: four keys in hand in building Б, two open claims.
    QTRY_COMPARE_WITH_TIMEOUT(inHand().size(), 4, testTimeout(timeoutMs));
    QVERIFY(indexOf(inHand(), QStringLiteral("Смирнова О.В."), QStringLiteral("102")) >= 0);
    // Кузнецов's key is out of the building (in its colour), Смирнова's inside.
    QCOMPARE(colourOf(QStringLiteral("Кузнецов А."), QStringLiteral("201")), 2);
    QCOMPARE(colourOf(QStringLiteral("Смирнова О.В."), QStringLiteral("102")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(claims().size(), 2, testTimeout(timeoutMs));
    QCOMPARE(claims().at(0).first, QStringLiteral("Попова Елена Андреевна"));
    QCOMPARE(claims().at(1).second, QStringLiteral("Актовый зал"));
    QTRY_VERIFY(
        driver_->find("keyCounters")->property("text").toString().contains(QStringLiteral("На руках: 4")));
}

void TestSceneKeys::grantedClaimPutsKeyInClaimantsHand()
{
    const QString claim = claimId(QStringLiteral("Попова"), QStringLiteral("203"));
    const int index = indexOf(claims(), QStringLiteral("Попова Елена Андреевна"), QStringLiteral("203"));
    QVERIFY(index >= 0);
    QSignalSpy finished(program_.keyDesk(), &KeyDeskObject::actionFinished);
    QVERIFY(clickWhenShown("keyGrantPrefix", QStringLiteral("%1_0").arg(index)));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), testTimeout(timeoutMs));
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(holderOf(QStringLiteral("203")), QStringLiteral("Попова"));
    // Decided: out of the queue, the key in her hand on the desk.
    QTRY_COMPARE_WITH_TIMEOUT(
        indexOf(claims(), QStringLiteral("Попова Елена Андреевна"), QStringLiteral("203")), -1,
        testTimeout(timeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(inHand(), QStringLiteral("Попова Е.А."), QStringLiteral("203")) >= 0,
                             testTimeout(timeoutMs));
    QCOMPARE(SkudDatabase::scalar(db_.skud(),
                                  QStringLiteral("SELECT vezudede_id FROM skud.key_moving_journal"
                                                 " WHERE last_journal_id = ?"),
                                  {claim})
                 .toUuid(),
             program_.app()->clientId());

    // The same claim once more, as a view that had not caught up would ask: refused, nothing written.
    const QString key = SkudDatabase::scalar(db_.skud(),
                                             QStringLiteral("SELECT keys_id FROM skud.key_moving_journal"
                                                            " WHERE last_journal_id = ?"),
                                             {claim})
                            .toString();
    finished.clear();
    program_.keyDesk()->cancel(claim, key);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), testTimeout(timeoutMs));
    QVERIFY(!finished.at(0).at(0).toBool());
    QCOMPARE(decisions(claim), 1);
    QCOMPARE(holderOf(QStringLiteral("203")), QStringLiteral("Попова"));
}

void TestSceneKeys::newClaimRaisesBannerAndCancelLeavesHolder()
{
    QVERIFY(!driver_->isShown("keyClaimBanner"));
    // Кузнецов asks for the key of 102, which Смирнова holds.
    QVERIFY(SkudDatabase::exec(
        db_.skud(),
        QStringLiteral("INSERT INTO skud.key_moving_journal (event_type_id, zones_id, client_id)"
                       " SELECT 2, z.id, c.id FROM skud.zones z, skud.client c"
                       " WHERE z.name = '102' AND z.building_id = ? AND c.surname = 'Кузнецов'"),
        {buildingB}));
    QTRY_VERIFY_WITH_TIMEOUT(driver_->isShown("keyClaimBanner"), testTimeout(timeoutMs));
    QVERIFY(driver_->find("keyClaimBanner")
                ->property("claims")
                .toString()
                .contains(QStringLiteral("Кузнецов Андрей — 102")));
    QVERIFY(driver_->waitFrame());
    driver_->screenshot(QStringLiteral("keys-new-claim-1024x768"));
    QVERIFY(driver_->click(driver_->item("keyClaimBanner")));
    QTRY_VERIFY(!driver_->isShown("keyClaimBanner"));

    const QString claim = claimId(QStringLiteral("Кузнецов"), QStringLiteral("102"));
    int index = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        (index = indexOf(claims(), QStringLiteral("Кузнецов Андрей"), QStringLiteral("102"))) >= 0,
        testTimeout(timeoutMs));
    QSignalSpy finished(program_.keyDesk(), &KeyDeskObject::actionFinished);
    QVERIFY(clickWhenShown("keyCancelPrefix", QString::number(index)));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), testTimeout(timeoutMs));
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(decisions(claim), 1);
    QCOMPARE(holderOf(QStringLiteral("102")), QStringLiteral("Смирнова"));
    QTRY_COMPARE_WITH_TIMEOUT(indexOf(claims(), QStringLiteral("Кузнецов Андрей"), QStringLiteral("102")), -1,
                              testTimeout(timeoutMs));
    // Still in her hand on the desk, after refreshes that follow the cancellation.
    QSignalSpy refreshed(program_.keyDesk()->journal(), &KeyJournalModel::refreshed);
    QVERIFY(refreshed.wait(testTimeout(timeoutMs)));
    QVERIFY(refreshed.wait(testTimeout(timeoutMs)));
    QVERIFY(indexOf(inHand(), QStringLiteral("Смирнова О.В."), QStringLiteral("102")) >= 0);
}

void TestSceneKeys::issuedKeyInHandReturnedKeyGone()
{
    QVERIFY(driver_->click(driver_->item("keyIssueButton")));
    QVERIFY(driver_->waitOpened("keyIssueDialog"));
    // Волков's card at the desk's reader names him; his first free key is 103 (rooms by name: 101 and 102
    // are held).
    QVERIFY(program_.presentCard(7000005));
    QTRY_VERIFY_WITH_TIMEOUT(driver_->shownItem("keyIssuePrefix", QStringLiteral("0")),
                             testTimeout(timeoutMs));
    QVERIFY(driver_->waitFrame());
    driver_->screenshot(QStringLiteral("keys-issue-1024x768"));
    QSignalSpy finished(program_.keyDesk(), &KeyDeskObject::actionFinished);
    QVERIFY(clickWhenShown("keyIssuePrefix", QStringLiteral("0")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), testTimeout(timeoutMs));
    QVERIFY(finished.at(0).at(0).toBool());
    QVERIFY(driver_->waitOpened("keyIssueDialog", false));
    QCOMPARE(holderOf(QStringLiteral("103")), QStringLiteral("Волков"));
    int index = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        (index = indexOf(inHand(), QStringLiteral("Волков Д.И."), QStringLiteral("103"))) >= 0,
        testTimeout(timeoutMs));

    finished.clear();
    QVERIFY(clickWhenShown("keyTakeBackPrefix", QString::number(index)));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), testTimeout(timeoutMs));
    QVERIFY(finished.at(0).at(0).toBool());
    QCOMPARE(holderOf(QStringLiteral("103")), QString());
    QTRY_COMPARE_WITH_TIMEOUT(indexOf(inHand(), QStringLiteral("Волков Д.И."), QStringLiteral("103")), -1,
                              testTimeout(timeoutMs));
}

void TestSceneKeys::exitAnnouncementShownUntilAcknowledged()
{
    // The demo: Иванов left with the key of 101 twenty minutes ago.
    QSignalSpy announced(program_.keyDesk(), &KeyDeskObject::exitAnnounced);
    program_.keyDesk()->checkExits();
    QTRY_VERIFY_WITH_TIMEOUT(!announced.isEmpty(), testTimeout(timeoutMs));
    QTRY_VERIFY(driver_->isShown("keyAnnouncementPrefix", QStringLiteral("0")));
    QVERIFY(program_.keyDesk()->announcements().value(0).contains(
        QStringLiteral("Иванов Сергей Петрович (+7 912 345-67-01) вышел с ключом 101")));
    // The desk follows the pass: the key gone out of the building in its colour, the one come back not; the
    // switch lists only the keys out.
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(QStringLiteral("Иванов С.П."), QStringLiteral("101")), 2,
                              testTimeout(timeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(QStringLiteral("Кузнецов А."), QStringLiteral("201")), 0,
                              testTimeout(timeoutMs));

    for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
        QVERIFY(driver_->resizeWindow(width, height));
        QVERIFY(driver_->waitFrame());
        driver_->screenshot(QStringLiteral("keys-desk-%1x%2").arg(width).arg(height));
    }
    QVERIFY(driver_->resizeWindow(1024, 768));

    QVERIFY(driver_->click(driver_->item("keyOutdoorSwitch")));
    QTRY_VERIFY_WITH_TIMEOUT(inHand().size() == 1 &&
                                 indexOf(inHand(), QStringLiteral("Иванов С.П."), QStringLiteral("101")) == 0,
                             testTimeout(timeoutMs));
    QVERIFY(driver_->click(driver_->item("keyOutdoorSwitch")));

    QVERIFY(driver_->click(driver_->item("keyAcknowledgePrefix", QStringLiteral("0"))));
    QTRY_VERIFY(!driver_->isShown("keyAnnouncementPrefix", QStringLiteral("0")));
    QVERIFY(program_.keyDesk()->announcements().isEmpty());
}

int main(int argc, char* argv[])
{
    SceneDriver::selectPlatform();
    QGuiApplication application(argc, argv);
    TestSceneKeys test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_scenekeys.moc"

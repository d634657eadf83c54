// The rules the access-control database keeps for every writer (tools/keys/sql/skud.sql), tried through the
// key claim object and through plain inserts: a decision on a claim moves the key only when it grants it; a
// claim is decided once, and a decided claim no longer loads; a movement written against a last movement the
// key has left since is refused.

#include "keyclaimobject.h"
#include "localsettingsfolder.h"
#include "requireservice.h"
#include "rydbconnect.h"
#include "skuddatabase.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QTest>

namespace {
QVariant idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}
} // namespace

class TestKeyRules : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;
    SkudDatabase db_;
    QTemporaryDir cache_;
    QUuid building_;
    QUuid holder_;
    QUuid claimant_;
    int rooms_ = 0;

    struct HeldKey
    {
        QUuid room, key, issue;
    };

    // A key of a new room in the holder's hand for an hour.
    HeldKey heldKey()
    {
        HeldKey held;
        held.room = db_.addRoom(building_, QUuid(), QStringLiteral("Комната %1").arg(++rooms_));
        held.key = db_.addKey(held.room);
        held.issue = db_.addMovement(1, held.room, holder_, held.key, 3600);
        return held;
    }

    QVariant keyValue(const QUuid& key, const char* column)
    {
        return SkudDatabase::scalar(
            db_.skud(), QStringLiteral("SELECT %1 FROM skud.keys WHERE id = ?").arg(column), {idText(key)});
    }

    bool isOpen(const QUuid& row)
    {
        return SkudDatabase::scalar(
                   db_.skud(),
                   QStringLiteral("SELECT event_date_end IS NULL FROM skud.key_moving_journal WHERE id = ?"),
                   {idText(row)})
            .toBool();
    }

    int decisions(const QUuid& claim)
    {
        return SkudDatabase::scalar(db_.skud(),
                                    QStringLiteral("SELECT count(*) FROM skud.key_moving_journal"
                                                   " WHERE last_journal_id = ? AND event_type_id IN (3, 7)"),
                                    {idText(claim)})
            .toInt();
    }

    // The SQLSTATE of an insert of a movement, empty when it was stored.
    QString insertMovement(int eventType, const HeldKey& held, const QUuid& client, const QUuid& last)
    {
        QSqlQuery query(db_.skud());
        query.prepare(QStringLiteral("INSERT INTO skud.key_moving_journal"
                                     " (event_type_id, zones_id, client_id, keys_id, last_journal_id)"
                                     " VALUES (?, ?, ?, ?, ?)"));
        for (const QVariant& value :
             {QVariant(eventType), idText(held.room), idText(client), idText(held.key), idText(last)})
            query.addBindValue(value);
        return query.exec() ? QString() : query.lastError().nativeErrorCode();
    }

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_SERVICE(SkudDatabase::unavailableReason(false));
        QVERIFY(folder_.initialize());
        const QString failure = db_.create(false);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(folder_.write(db_.settings() + "[main]\nlocal_cash_path=" + cache_.path().toUtf8() + "\n"));
        building_ = db_.addBuilding(QStringLiteral("Учебный корпус Б"), 102);
        holder_ = db_.addClient(QStringLiteral("Смирнова"), QStringLiteral("Ольга"),
                                QStringLiteral("Викторовна"), QString());
        claimant_ = db_.addClient(QStringLiteral("Новикова"), QStringLiteral("Анна"),
                                  QStringLiteral("Сергеевна"), QString());
        QVERIFY(!building_.isNull() && !holder_.isNull() && !claimant_.isNull());
    }

    void cleanupTestCase()
    {
        if (QSqlDatabase::contains(RyDbConnect::mainConnectionName())) {
            QSqlDatabase::database(RyDbConnect::mainConnectionName(), false).close();
            QSqlDatabase::removeDatabase(RyDbConnect::mainConnectionName());
        }
    }

    // A claim for a key someone holds: a grant hands the key to the claimant, a cancellation leaves it with
    // the holder, whose issue row stays the key's open last movement.
    void decisionOnAHeldKey_data()
    {
        QTest::addColumn<bool>("grant");
        QTest::addColumn<bool>("claimantHolds");
        QTest::addColumn<int>("keyState");
        QTest::newRow("granted: the claimant's") << true << true << 3;
        QTest::newRow("cancelled: still the holder's") << false << false << 1;
    }

    void decisionOnAHeldKey()
    {
        QFETCH(bool, grant);
        QFETCH(bool, claimantHolds);
        QFETCH(int, keyState);
        const HeldKey held = heldKey();
        const QUuid claim = db_.addMovement(2, held.room, claimant_, QUuid(), 60);
        KeyClaimObject object;
        object.setVezudedeId(idText(QUuid::createUuid()));
        object.setJournalId(idText(claim));
        object.setKeyId(idText(held.key));
        QCOMPARE(object.fullFio(), QStringLiteral("Новикова Анна Сергеевна"));
        QVERIFY(grant ? object.saveClaim() : object.cancelClaim());

        QCOMPARE(keyValue(held.key, "event_type_id").toInt(), keyState);
        const QUuid last = keyValue(held.key, "last_key_moving_journal_id").toUuid();
        const QUuid lastHolder = SkudDatabase::scalar(db_.skud(),
                                                      QStringLiteral("SELECT client_id FROM"
                                                                     " skud.key_moving_journal WHERE id = ?"),
                                                      {idText(last)})
                                     .toUuid();
        QCOMPARE(lastHolder, claimantHolds ? claimant_ : holder_);
        QCOMPARE(last == held.issue, !claimantHolds);
        QCOMPARE(isOpen(held.issue), !claimantHolds);
        QVERIFY(isOpen(last));
        // Either way the claim is no longer open.
        QVERIFY(!isOpen(claim));
    }

    // Two decisions on one claim, in every order: the second is refused and writes nothing, and the claim,
    // decided, does not load again.
    void decidedOnce_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::newRow("cancel, then grant") << false << true;
        QTest::newRow("grant, then cancel") << true << false;
        QTest::newRow("grant twice") << true << true;
        QTest::newRow("cancel twice") << false << false;
    }

    void decidedOnce()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        const HeldKey held = heldKey();
        const QUuid claim = db_.addMovement(2, held.room, claimant_, QUuid(), 60);
        KeyClaimObject object;
        object.setVezudedeId(idText(QUuid::createUuid()));
        object.setJournalId(idText(claim));
        object.setKeyId(idText(held.key));
        QVERIFY(first ? object.saveClaim() : object.cancelClaim());
        const int stateAfterFirst = keyValue(held.key, "event_type_id").toInt();

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("claim journal data: .*decided")));
        QVERIFY(!(second ? object.saveClaim() : object.cancelClaim()));
        QCOMPARE(decisions(claim), 1);
        QCOMPARE(keyValue(held.key, "event_type_id").toInt(), stateAfterFirst);

        KeyClaimObject again;
        again.setJournalId(idText(claim));
        again.setKeyId(idText(held.key));
        QVERIFY(!again.roomId().isValid());
        QCOMPARE(again.fullFio(), QString());
    }

    // Movements that name the last movement they saw: refused once the key has moved on, stored while that
    // is still the key's last one, and movements naming none are taken as before.
    void movementAgainstOutOfDateLast_data()
    {
        QTest::addColumn<int>("eventType");
        QTest::addColumn<bool>("namesCurrent");
        QTest::addColumn<bool>("stored");
        QTest::newRow("exit after the return: refused") << 5 << false << false;
        QTest::newRow("hand-on after the return: refused") << 4 << false << false;
        QTest::newRow("issue after the return, naming it") << 1 << true << true;
    }

    void movementAgainstOutOfDateLast()
    {
        QFETCH(int, eventType);
        QFETCH(bool, namesCurrent);
        QFETCH(bool, stored);
        const HeldKey held = heldKey();
        // The desk takes the key back, naming the issue it saw.
        QCOMPARE(insertMovement(8, held, holder_, held.issue), QString());
        const QUuid returned = keyValue(held.key, "last_key_moving_journal_id").toUuid();
        QVERIFY(returned != held.issue);

        // Another writer that read the key before the return (or after it).
        const QString code = insertMovement(eventType, held, holder_, namesCurrent ? returned : held.issue);
        QCOMPARE(code, stored ? QString() : QStringLiteral("KM001"));
        QCOMPARE(keyValue(held.key, "event_type_id").toInt(), stored ? eventType : 8);
        QCOMPARE(keyValue(held.key, "last_key_moving_journal_id").toUuid() == returned, !stored);
    }
};

QTEST_GUILESS_MAIN(TestKeyRules)
#include "tst_keyrules.moc"

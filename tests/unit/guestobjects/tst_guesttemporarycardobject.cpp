// Taking a temporary pass back, against the stand-in server: the refusals before any request, a card handed
// back by its guest (the store frees it and the pass list hears of it), the server's refusal of another card,
// a negative answer, and the failures of an answer that never comes or cannot be read.

#include "apihttpclient.h"
#include "apireplyreader.h"
#include "appserverprocess.h"
#include "guesttemporarycardobject.h"
#include "jsonrpcrequest.h"
#include "jsonrpctestclient.h"
#include "testtimeout.h"
#include "varobaseapiobject.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {
// Expected results lean on this exact text: answersOfTheServer() expects saved(true) for a row
// precisely when its text equals this one, so a failing row must not reuse it.
const QString successText =
    QStringLiteral("Пропуск у клиента аннулирован.\nТеперь его можно выдать другому пользователю.");
}

// Each test drives its own GuestTemporaryCardObject and judges it by the saved signal: argument 0
// is the success flag, argument 1 the text. The server process is shared by the whole run, so
// passes closed in one test stay closed for the next, and init() has to undo faults, canned
// replies and timeouts. Request counts are compared as differences taken inside one test, so they
// don't depend on what ran before.
class TestGuestTemporaryCardObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_APPSERVER();
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QJsonObject demo = m_server.demo();
        // A key missing from the demo data gives a null id here, not an error, because the QJson
        // lookups fall back to empty values.
        m_buildingId = QUuid::fromString(demo.value("building_id").toString());
        m_guardId =
            QUuid::fromString(demo.value("guards").toArray().at(0).toObject().value("client_id").toString());
        // The address is global, and the tests never hand a server address to the objects
        // themselves, so it has to be in place before the first of them sends anything.
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(m_server.httpUrl());
        // Set last: a failed check above returns from the method early, the flag stays false, and
        // init() then skips each test.
        m_hasServer = true;
    }

    void init()
    {
        if (!m_hasServer)
            QSKIP("build/bin/appserver is missing");
        // Lifts a fault the previous test left behind. slowServerIsWaitedFor() relies on this, as
        // it never resumes the server itself, and so does a test that stopped early at a failed
        // check.
        QVERIFY(m_server.resume());
        // Drops a canned result that answersOfTheServer() may have set without its being used up.
        m_server.control("/control/temporary_card_reply", {{"clear", true}});
        // The default timeout is static and outlives a test; two tests below shorten it.
        VaroBaseApiObject::setDefaultTimeout(5000);
    }

    void cleanupTestCase()
    {
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(QUrl());
        VaroBaseApiObject::setDefaultTimeout(5000);
        m_server.stop();
    }

    void refusalsComeFirst_data()
    {
        QTest::addColumn<bool>("withId");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("text");
        QTest::newRow("no pass") << false << "7700001"
                                 << "Не указан идентификатор временной карты";
        QTest::newRow("no card") << true << ""
                                 << "Не указан uid пропуска";
        QTest::newRow("neither: the pass is asked for first") << false << ""
                                                              << "Не указан идентификатор временной карты";
    }

    void refusalsComeFirst()
    {
        QFETCH(bool, withId);
        QFETCH(QString, card);
        QFETCH(QString, text);
        // Taken before the refused call, so that a request wrongly sent by it would show up in the
        // final difference.
        const int calls = serverCalls();
        GuestTemporaryCardObject object;
        QSignalSpy saved(&object, &GuestTemporaryCardObject::saved);
        QVERIFY(!object.removeClientTemporaryCard(withId ? QUuid::createUuid() : QUuid(), card));
        // There is no event loop run between the call and this check, so the refusal must be
        // signalled from inside removeClientTemporaryCard() itself.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        QCOMPARE(saved.at(0).at(1).toString(), text);
        // The barrier: a later withdrawal of the same object answered; the server counted only that one.
        QVERIFY(object.removeClientTemporaryCard(QUuid::createUuid(), QStringLiteral("7700001")));
        // wait() counts only signals emitted while it runs. That fits here, since the answer needs
        // the event loop, which first runs inside this wait.
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.last().at(1).toString(), QStringLiteral("Временный пропуск не найден"));
        QCOMPARE(serverCalls(), calls + 1);
    }

    void rightCardFreesThePass_data()
    {
        QTest::addColumn<bool>("byNumber");
        QTest::addColumn<bool>("withIds");
        QTest::newRow("card read, guard and building known") << false << true;
        QTest::newRow("number typed with its zeros, no ids") << true << false;
    }

    void rightCardFreesThePass()
    {
        QFETCH(bool, byNumber);
        QFETCH(bool, withIds);
        // Both data rows close the pass they take. With the tests run in declared order, the demo
        // building needs at least four held passes: two spent here and two different ones for
        // wrongCardIsRefusedByTheServer().
        const QJsonObject pass = heldPass();
        QVERIFY(!pass.isEmpty());
        const QString passId = pass.value("id").toString();
        JsonRpcTestClient list;
        QVERIFY(list.open(m_server.wsUrl()));
        // Subscribed before the withdrawal, otherwise the notification could go out before anybody
        // listens.
        QVERIFY(list.subscribe({QStringLiteral("guest_temporary_card_changed")}));

        GuestTemporaryCardObject object;
        if (withIds) {
            object.setVezudedeId(m_guardId);
            object.setBuildingId(m_buildingId);
        }
        QSignalSpy saved(&object, &GuestTemporaryCardObject::saved);
        // The two rows identify the same card differently: by the printed number, kept as text so
        // that leading zeros survive, or by the uid as decimal digits. toInteger() keeps 64 bits,
        // while toInt() would give 0 for a uid beyond the int range.
        const QString card = byNumber ? pass.value("card_number").toString()
                                      : QString::number(pass.value("card_uid").toInteger());
        QVERIFY(object.removeClientTemporaryCard(QUuid::fromString(passId), card));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        // The text is compared before the flag, so a failure prints the reason received and not
        // just a false.
        QCOMPARE(saved.at(0).at(1).toString(), successText);
        QCOMPARE(saved.at(0).at(0).toBool(), true);

        QVERIFY(list.waitForNotification(QStringLiteral("guest_temporary_card_changed")));
        QCOMPARE(list.notifications().last().value("data").toObject().value("id").toString(), passId);

        // The store: the pass is closed, its card has nobody, the guest is no longer counted inside on it.
        QSqlDatabase db = store();
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT t.is_active, t.returned_at, t.vezudede_id, k.client_id"
                                          " FROM guest_temporary_card t JOIN card k ON k.id = t.card_id"
                                          " WHERE t.id = '%1'")
                               .arg(passId)));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 0);
        QVERIFY(!query.value(1).toString().isEmpty());
        // Without a guard set on the object there is no known value to compare with, so the column
        // is checked only in the row that set one.
        if (withIds)
            QCOMPARE(QUuid::fromString(query.value(2).toString()), m_guardId);
        QVERIFY(query.value(3).isNull());
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM client_location WHERE client_id = '%1'")
                               .arg(pass.value("client_id").toString())));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 0);
        // An unfinished SELECT can keep a read lock on the SQLite file; it is released before the
        // server has to write for the next withdrawal.
        query.finish();
        db.close();

        // The same card again: the pass is already closed.
        saved.clear();
        QVERIFY(object.removeClientTemporaryCard(QUuid::fromString(passId), card));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Этот пропуск уже сдан"));
    }

    void wrongCardIsRefusedByTheServer()
    {
        const QJsonObject pass = heldPass();
        // Excluding the first pass's id gives a different one. If just one pass is held, this is
        // empty and the next check stops the test.
        const QJsonObject other = heldPass(pass.value("id").toString());
        QVERIFY(!pass.isEmpty() && !other.isEmpty());
        GuestTemporaryCardObject object;
        QSignalSpy saved(&object, &GuestTemporaryCardObject::saved);
        QVERIFY(object.removeClientTemporaryCard(QUuid::fromString(pass.value("id").toString()),
                                                 QString::number(other.value("card_uid").toInteger())));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        // The request carried the uid, yet the refusal names the card by its number, so the server
        // must have looked the card up.
        QCOMPARE(
            saved.at(0).at(1).toString(),
            QStringLiteral("Карта %1 не выдавалась этому гостю").arg(other.value("card_number").toString()));
        // Asking by id returns the row whatever its state, hence the explicit is_active check. A
        // row that is gone would also fail it, as a missing value reads as false.
        QVERIFY(heldPass(QString(), pass.value("id").toString()).value("is_active").toBool());
    }

    void answersOfTheServer_data()
    {
        QTest::addColumn<QJsonValue>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("no") << QJsonValue(false) << "Ошибка при удалении.";
        QTest::newRow("is_ok false") << QJsonValue(QJsonObject{{"is_ok", false}}) << "Ошибка при удалении.";
        // Both texts are present but empty, which must lead to the general message and not to an
        // empty one.
        QTest::newRow("error inside the result, no texts")
            << QJsonValue(QJsonObject{{"error", QJsonObject{{"description", ""}, {"message", ""}}}})
            << "Неизвестная ошибка";
        QTest::newRow("error inside the result, a message")
            << QJsonValue(QJsonObject{{"error", QJsonObject{{"message", "Busy"}}}}) << "Busy";
        QTest::newRow("yes") << QJsonValue(true) << successText;
    }

    void answersOfTheServer()
    {
        QFETCH(QJsonValue, result);
        QFETCH(QString, text);
        // The canned result serves one withdrawal: the second one below already gets the server's
        // own "not found" answer. The pass ids are random, so a success here can come only from
        // the canned result.
        m_server.control("/control/temporary_card_reply", {{"result", result}});
        GuestTemporaryCardObject object;
        QSignalSpy saved(&object, &GuestTemporaryCardObject::saved);
        QVERIFY(object.removeClientTemporaryCard(QUuid::createUuid(), QStringLiteral("7700001")));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.at(0).at(1).toString(), text);
        QCOMPARE(saved.at(0).at(0).toBool(), text == successText);
        // Exactly one answer: a later withdrawal of the same object answered, and only its answer came.
        QVERIFY(object.removeClientTemporaryCard(QUuid::createUuid(), QStringLiteral("7700001")));
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.count(), 2);
        QCOMPARE(saved.at(1).at(1).toString(), QStringLiteral("Временный пропуск не найден"));
    }

    void failuresWithoutAnAnswer_data()
    {
        // The fault travels as an int, so the enum needs no metatype registration for the data
        // table; the test casts it back.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("textStart");
        QTest::newRow("broken body") << int(AppServerProcess::Fault::Malformed) << "Ошибка разбора ответа: ";
    }

    void failuresWithoutAnAnswer()
    {
        QFETCH(int, fault);
        QFETCH(QString, textStart);
        VaroBaseApiObject::setDefaultTimeout(700);
        QVERIFY(m_server.setFault(AppServerProcess::Fault(fault), 1, AppServerProcess::Channel::Http));
        GuestTemporaryCardObject object;
        QSignalSpy saved(&object, &GuestTemporaryCardObject::saved);
        QVERIFY(object.removeClientTemporaryCard(QUuid::createUuid(), QStringLiteral("7700001")));
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        // Only the start is compared, because the rest of the text is the detail that follows the
        // colon.
        QVERIFY2(saved.at(0).at(1).toString().startsWith(textStart),
                 qPrintable(saved.at(0).at(1).toString()));
    }

    // While a withdrawal is out the object is busy and takes no second one; a slow server's answer is the one
    // reported, and the server received the withdrawal once.
    void slowServerIsWaitedFor()
    {
        const QJsonObject pass = newPass();
        QVERIFY(!pass.isEmpty());
        // Has to stay above the 1500 ms delay set next, or the withdrawal could end in a timeout
        // instead of the late answer under test.
        ApiHttpClient::setWriteTimeout(testTimeout(5000));
        // Set after newPass(), so creating the visitor isn't delayed. The count of 0 keeps the
        // fault on until resume(), so the second withdrawal at the end is slow as well.
        QVERIFY(m_server.setFault(AppServerProcess::Fault::Slow, 0, AppServerProcess::Channel::Http, 1500));
        const int calls = serverCalls();
        GuestTemporaryCardObject object;
        object.setBuildingId(m_buildingId);
        QSignalSpy saved(&object, &GuestTemporaryCardObject::saved);
        QVERIFY(object.removeClientTemporaryCard(QUuid::fromString(pass.value("id").toString()),
                                                 pass.value("card_number").toString()));
        QVERIFY(object.isBusy());
        QVERIFY(!object.waitText().isEmpty());
        // Refused on the spot with its own saved(false), which therefore lands at index 0, ahead
        // of the real answer at index 1.
        QVERIFY(!object.removeClientTemporaryCard(QUuid::createUuid(), QStringLiteral("2")));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.count(), 2);
        QCOMPARE(saved.at(1).at(1).toString(), successText);
        QVERIFY(!object.isBusy());
        // The barrier: a later withdrawal of the same object answered.
        QVERIFY(object.removeClientTemporaryCard(QUuid::createUuid(), QStringLiteral("7700001")));
        QVERIFY(saved.wait(testTimeout(10000)));
        // Two requests: the slow withdrawal and the barrier. The call refused while busy adds
        // none.
        QCOMPARE(serverCalls(), calls + 2);
    }

    // A withdrawal the server takes but never answers: the pass list row says what became of it.
    void silentWithdrawal_data()
    {
        QTest::addColumn<int>("silentCount"); // 0: the row cannot be read either
        QTest::addColumn<bool>("rightCard");
        QTest::addColumn<bool>("isOk");
        QTest::addColumn<QString>("text");
        // With a count of 1 only the withdrawal goes unanswered; the reading of the row that
        // follows gets its reply and shows the pass closed.
        QTest::newRow("the server closed the pass") << 1 << true << true << successText;
        // The card doesn't belong to the pass, so the row is still active when read, and the user
        // is told to present the card again.
        QTest::newRow("the server refused it")
            << 1 << false << false
            << "Сервер приложений не ответил вовремя и пропуск не закрыл.\nПриложите карту ещё раз.";
        // The card is right and the server does close the pass, but the row can't be read, so the
        // object must report failure without claiming that the pass is still open.
        QTest::newRow("the server cannot tell")
            << 0 << true << false
            << "Сервер приложений не ответил вовремя, и узнать, сдан ли пропуск, не удалось.\nПрежде чем "
               "повторять, проверьте пропуск в списке временных пропусков: повторная сдача сначала спросит "
               "сервер о нём.";
    }

    void silentWithdrawal()
    {
        QFETCH(int, silentCount);
        QFETCH(bool, rightCard);
        QFETCH(bool, isOk);
        QFETCH(QString, text);
        const QJsonObject pass = newPass();
        QVERIFY(!pass.isEmpty());
        const QString passId = pass.value("id").toString();
        VaroBaseApiObject::setDefaultTimeout(testTimeout(1500));
        const int calls = serverCalls();
        // Set after newPass() and serverCalls(), which both need replies from the server.
        QVERIFY(
            m_server.setFault(AppServerProcess::Fault::Silent, silentCount, AppServerProcess::Channel::Http));
        GuestTemporaryCardObject object;
        object.setBuildingId(m_buildingId);
        QSignalSpy saved(&object, &GuestTemporaryCardObject::saved);
        const QString card = rightCard ? pass.value("card_number").toString() : QStringLiteral("7799999");
        QVERIFY(object.removeClientTemporaryCard(QUuid::fromString(passId), card));
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(1).toString(), text);
        QCOMPARE(saved.at(0).at(0).toBool(), isOk);
        // Must precede the retry: with a count of 0 the silence would otherwise swallow the
        // reading of the row too.
        QVERIFY(m_server.resume());
        // One withdrawal reached the server, so the object did not resend it on its own after the
        // timeout.
        QCOMPARE(serverCalls(), calls + 1);
        if (silentCount != 0)
            return;
        // The retry reads the row first: the pass is closed, and nothing is sent again.
        QVERIFY(object.removeClientTemporaryCard(QUuid::fromString(passId), card));
        QVERIFY(saved.wait(testTimeout(10000)));
        QCOMPARE(saved.at(1).at(0).toBool(), true);
        QCOMPARE(saved.at(1).at(1).toString(), successText);
        // The count hasn't moved since the first attempt, so the success came from the row and not
        // from a second withdrawal.
        QCOMPARE(serverCalls(), calls + 1);
    }

private:
    // Sends an empty body, so nothing is set or cleared and just the counter is read. A reply
    // without it counts as 0, which makes the callers' "calls + n" checks fail.
    int serverCalls()
    {
        m_lastCalls = m_server.control("/control/temporary_card_reply", {}).value("calls").toInt();
        return m_lastCalls;
    }

    // A pass still held in the demo building other than `except`, or the row of `id`.
    // A visitor of its own holding a new temporary pass: {"id", "card_number"} of the pass.
    QJsonObject newPass()
    {
        // Grows through the whole run, so every visitor gets a new document number: the first call
        // makes 881001, the second 881002.
        ++m_visitorKey;
        const QJsonObject made = m_server.control(
            "/control/guest_visitor",
            {{"document", QJsonObject{{"surname", QStringLiteral("Сдатов")},
                                      {"name", QStringLiteral("Иван")},
                                      {"patromic", QStringLiteral("Ильич")},
                                      {"birthdate", QStringLiteral("1980-01-02")},
                                      {"doc_type_id", 1},
                                      {"doc_ser", QStringLiteral("4500")},
                                      {"doc_num", QStringLiteral("88%1").arg(1000 + m_visitorKey)}}},
             {"client", QJsonObject{}},
             {"temporary_card", true}});
        const QString id = made.value("temporary_card_id").toString();
        // The pass is read back from the pass list, so callers get the same kind of row as from
        // the demo passes. Without an id it returns an empty object, which the callers check.
        return id.isEmpty() ? QJsonObject() : heldPass(QString(), id);
    }

    // Works in two ways. With an id, it returns the first row of the narrowed query, active or
    // not, and `except` is ignored. Without one, it returns the first active row whose id differs
    // from `except`: for rows A closed, B and C active, heldPass() gives B and heldPass("B") gives
    // C. If nothing fits, the object is empty.
    QJsonObject heldPass(const QString& except = QString(), const QString& id = QString())
    {
        // QUuid puts braces round its text by default; the query takes the bare form.
        QString query = QStringLiteral("/api/1.0/guest_temporary_cards/?zone_id=%1")
                            .arg(m_buildingId.toString(QUuid::WithoutBraces));
        if (!id.isEmpty())
            query += QStringLiteral("&id=") + id;
        const AppServerProcess::HttpReply reply = m_server.http("GET", query);
        for (const QJsonValue& row : ApiReplyReader::fromBody(reply.body).payload().toArray()) {
            const QJsonObject pass = row.toObject();
            if (!id.isEmpty())
                return pass;
            if (pass.value("is_active").toBool() && pass.value("id").toString() != except)
                return pass;
        }
        return {};
    }

    QSqlDatabase store()
    {
        // The named connection is reused by later calls, since adding the name again would replace
        // it with a Qt warning. Passing false keeps database() from opening it before the path and
        // options are set.
        QSqlDatabase db = QSqlDatabase::contains("store") ? QSqlDatabase::database("store", false)
                                                          : QSqlDatabase::addDatabase("QSQLITE", "store");
        db.setDatabaseName(m_server.storePath());
        // Read-only, so a test can't change the file the running server works on. Connect options
        // take effect only if set before open().
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        db.open();
        return db;
    }

    AppServerProcess m_server;
    QUuid m_buildingId;
    QUuid m_guardId;
    int m_visitorKey = 0;
    int m_lastCalls = 0;
    bool m_hasServer = false;
};

// Supplies main() with an application object, whose event loop the spies and network replies need.
// The .moc include after it is required because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestGuestTemporaryCardObject)
#include "tst_guesttemporarycardobject.moc"

// The stand-in application server over real sockets: operator sign-in and sessions, notifications, the
// codifier lookup and the named failure switches that other tests rely on.

#include "appserverprocess.h"
#include "jsonrpctestclient.h"
#include "syntheticfinger.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Runs the tests against one server process shared by the whole class. The expected people, cards
// and zones come from the data set the server itself reports, so few identities are written out
// here. A test opens its own WebSocket clients, while direct HTTP requests, faults and pauses go
// through server_. Sessions and journal rows made by one test remain for the next, so checks look
// for their own ids rather than for totals.
class TestAppServer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the tests, and init() before each test function and
    // each of its data rows.
    void initTestCase();
    void init();

    // A slot ending in _data is not a test itself: it fills the table whose rows are passed one by
    // one to the slot of the same name.
    void signIn_data();
    void signIn();
    void signInByFingerprint();
    void findClientOverHttp();
    void sessionClosesOnce();
    void unknownMethodIsMethodNotFound();
    void malformedRequestIsParseError();

    void notificationsReachSubscribersOnly();
    void passageNotifiesJournalAndVisitHistory();

    void zoneLookup_data();
    void zoneLookup();
    void codifierFilterAndPaging();
    void photoIsServed();

    void webSocketFaults_data();
    void webSocketFaults();
    void httpFaults_data();
    void httpFaults();
    void stopAnsweringHoldsNotificationsUntilResume();
    void dropWebSockets();
    void restartKeepsPortsAndStore();

private:
    // An index out of range gives an empty object rather than a failure, which is why
    // initTestCase() checks the number of guards.
    QJsonObject guard(int index) const { return demo_.value("guards").toArray().at(index).toObject(); }
    QJsonObject registerSession(JsonRpcTestClient& client, const QJsonObject& identity);

    AppServerProcess server_;
    QJsonObject demo_;
};

void TestAppServer::initTestCase()
{
    QVERIFY2(server_.start(), qPrintable(server_.errorString()));
    demo_ = server_.demo();
    QVERIFY2(!demo_.isEmpty(), qPrintable(server_.errorString()));
    // The tests address guards by fixed positions 0 to 5 and rely on their roles: 4 belongs to the
    // other building and 5 is blocked.
    QCOMPARE(demo_.value("guards").toArray().size(), 6);
}

void TestAppServer::init()
{
    // Undoes a pause that a failed test may have left behind, so that the tests after it do not
    // time out as well.
    QVERIFY(server_.resume());
}

// Adds the service id to the identity and returns the whole reply, not just its result, so callers
// can tell a refusal from a JSON-RPC error.
QJsonObject TestAppServer::registerSession(JsonRpcTestClient& client, const QJsonObject& identity)
{
    QJsonObject params = identity;
    params.insert("arm_service_id", demo_.value("service_uuid"));
    return client.call("register_client_session", params);
}

void TestAppServer::signIn_data()
{
    QTest::addColumn<QJsonObject>("identity");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("message");

    const QJsonObject noRight = demo_.value("no_right_client").toObject();
    // Takes a JSON value rather than a number, so that the same helper can send the card id as a
    // number or as text.
    auto card = [](const QJsonValue& uid) {
        return QJsonObject{{"identity_type", 1}, {"card_type", 1}, {"card_uid", uid}};
    };
    auto pin = [](int value) {
        return QJsonObject{{"identity_type", 0}, {"pin_code", value}};
    };

    QTest::newRow("guard's card") << card(guard(0).value("card_uid")) << true
                                  << guard(0).value("surname").toString() << true << "Доступ разрешён";
    // The same kind of id as in the row above, sent as a string of digits; the server must find
    // the guard either way.
    QTest::newRow("card number as decimal text")
        << card(QString::number(guard(2).value("card_uid").toInteger())) << true
        << guard(2).value("surname").toString() << true << "Доступ разрешён";
    QTest::newRow("employee without the right") << card(noRight.value("card_uid")) << true
                                                << noRight.value("surname").toString() << false << "нет прав";
    // The person is found and named, yet refused: being known and having the right are separate
    // answers.
    QTest::newRow("guard of the other building")
        << card(guard(4).value("card_uid")) << true << guard(4).value("surname").toString() << false
        << "нет прав";
    QTest::newRow("blocked guard") << card(guard(5).value("card_uid")) << true
                                   << guard(5).value("surname").toString() << false << "заблокирован";
    QTest::newRow("unknown card") << card(demo_.value("unknown_card_uid")) << false << QString() << false
                                  << "не зарегистрирована";
    // The workstation sends the PIN as a number: "0042" arrives as 42.
    QTest::newRow("PIN with leading zeros")
        << pin(42) << true << guard(1).value("surname").toString() << true << "Доступ разрешён";
    // Here the two flags part the other way: no client is found, but the right is granted, so a
    // session without a client is expected.
    QTest::newRow("PIN of the post, no client") << pin(demo_.value("service_pin").toString().toInt()) << false
                                                << QString() << true << "ПИН-коду поста";
    QTest::newRow("wrong PIN") << pin(1111) << false << QString() << false << "Неверный ПИН-код";
    // A right PIN at the wrong building must end like the card of the same guard: found, but
    // without the right.
    QTest::newRow("PIN of the other building's guard")
        << pin(guard(4).value("pin").toString().toInt()) << true << guard(4).value("surname").toString()
        << false << "нет прав";
}

void TestAppServer::signIn()
{
    QFETCH(QJsonObject, identity);
    QFETCH(bool, found);
    QFETCH(QString, surname);
    QFETCH(bool, granted);
    QFETCH(QString, message);

    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    const QJsonObject reply = registerSession(client, identity);
    // Even a refused sign-in must arrive as a result; an error reply fails here and is printed in
    // full.
    QVERIFY2(reply.contains("result"), QJsonDocument(reply).toJson());
    const QJsonObject result = reply.value("result").toObject();
    QCOMPARE(result.value("is_client_finded").toBool(), found);
    // isNull() is true only for an explicit JSON null, so for an unknown person the reply must
    // carry the client_id member and not merely omit it.
    QCOMPARE(result.value("client_id").isNull(), !found);
    QCOMPARE(result.value("surname").toString(), surname);
    QCOMPARE(result.value("is_has_rule").toBool(), granted);
    // Only a part of the message is compared, so each row names just the words that tell its
    // outcome from the others.
    QVERIFY2(result.value("rule_message").toString().contains(message),
             qPrintable(result.value("rule_message").toString()));
    // A session exists exactly when the right was granted.
    QCOMPARE(result.value("session_id").isString(), granted);
    // The id must also parse as a UUID: fromString() returns a null one for other text.
    if (granted)
        QVERIFY(!QUuid::fromString(result.value("session_id").toString()).isNull());
}

void TestAppServer::signInByFingerprint()
{
    // The enrolled images are rendered in the background after start; a busy machine may need a while.
    QTRY_VERIFY_WITH_TIMEOUT(server_.state().value("fingerprints_ready").toBool(), 60000);
    // Fetches the stored image of the guard's finger number 5, so the first sign-in sends exactly
    // what was enrolled.
    const QByteArray enrolled = server_.fingerprintImage(guard(0).value("client_id").toString(), 5);
    QVERIFY2(!enrolled.isEmpty(), qPrintable(server_.errorString()));
    // A finger nobody enrolled is nobody, however alike all fingers look to a hash.
    const QByteArray other = SyntheticFinger::bmp(QStringLiteral("nobody-left-thumb"));

    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    const QJsonObject granted =
        registerSession(client,
                        {{"identity_type", 2}, {"identity_data", QString::fromLatin1(enrolled.toBase64())}})
            .value("result")
            .toObject();
    QCOMPARE(granted.value("client_id").toString(), guard(0).value("client_id").toString());
    QVERIFY(granted.value("is_has_rule").toBool());

    // Another take of an enrolled finger is matched through the template plug-in, as at a real post.
    QString leftThumb;
    // Looks up the name of the same finger number 5, because the generator builds an image from a
    // name. The check below the loop stops the test if the data has no such finger.
    for (const QJsonValue& finger : guard(0).value("fingers").toArray()) {
        if (finger.toObject().value("num_finger").toInt() == 5)
            leftThumb = finger.toObject().value("name").toString();
    }
    QVERIFY(!leftThumb.isEmpty());
    // The argument 1 asks the generator for another take than the default one, so the image
    // differs from the enrolled one and a byte comparison would not find it.
    const QJsonObject secondTake =
        registerSession(
            client, {{"identity_type", 2},
                     {"identity_data", QString::fromLatin1(SyntheticFinger::bmp(leftThumb, 1).toBase64())}})
            .value("result")
            .toObject();
    QCOMPARE(secondTake.value("client_id").toString(), guard(0).value("client_id").toString());

    const QJsonObject unknown =
        registerSession(client,
                        {{"identity_type", 2}, {"identity_data", QString::fromLatin1(other.toBase64())}})
            .value("result")
            .toObject();
    // An unknown finger is still a normal result: not found, no right and a message, with no error
    // member needed.
    QVERIFY(!unknown.value("is_client_finded").toBool());
    QVERIFY(!unknown.value("is_has_rule").toBool());
    QCOMPARE(unknown.value("rule_message").toString(), QStringLiteral("Отпечаток пальца не зарегистрирован"));

    // An identity the server cannot read is an error, not a refusal.
    const QJsonObject noImage = registerSession(client, {{"identity_type", 2}});
    // The request names the fingerprint type but carries no image. -32602 is JSON-RPC's code for
    // invalid parameters.
    QCOMPARE(noImage.value("error").toObject().value("code").toInt(), -32602);

    // PINs and fingerprint data never reach the log.
    const QString log = server_.log();
    // Forty base64 characters stand for the first 30 bytes of the image, enough to notice it even
    // if a log line were cut short.
    QVERIFY(!log.contains(QString::fromLatin1(enrolled.toBase64().left(40))));
    // The member name is searched instead of a PIN, since short digits such as 42 could turn up in
    // a log by chance.
    QVERIFY(!log.contains(QStringLiteral("pin_code")));
}

void TestAppServer::findClientOverHttp()
{
    // The same methods answer a JSON-RPC POST on /api/1.0/<method>/.
    const QJsonObject request{
        {"jsonrpc", "2.0"},
        {"method", "find_client"},
        {"id", "f1"},
        {"params", QJsonObject{{"identity_type", 1}, {"card_uid", guard(1).value("card_uid")}}}};
    // The method stands both in the path and in the body, and the id in the body must come back
    // unchanged in the reply.
    const auto reply = server_.http("POST", "/api/1.0/find_client/", QJsonDocument(request).toJson());
    QCOMPARE(reply.status, 200);
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(body.value("id").toString(), QStringLiteral("f1"));
    QCOMPARE(body.value("result").toObject().value("client_id").toString(),
             guard(1).value("client_id").toString());
}

void TestAppServer::sessionClosesOnce()
{
    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    const QJsonObject opened =
        registerSession(client, {{"identity_type", 1}, {"card_uid", guard(3).value("card_uid")}})
            .value("result")
            .toObject();
    const QString sessionId = opened.value("session_id").toString();
    // Without this check an empty id would make the steps below fail for a misleading reason.
    QVERIFY(!sessionId.isEmpty());

    // Asks the server for its state on each call instead of keeping a copy. A session is open
    // while closed_at is null; one that is not listed counts as not open.
    auto isOpen = [&] {
        const QJsonArray sessions = server_.state().value("sessions").toArray();
        for (const QJsonValue& session : sessions) {
            if (session.toObject().value("id").toString() == sessionId)
                return session.toObject().value("closed_at").isNull();
        }
        return false;
    };
    QVERIFY(isOpen());
    // The first close reports true. Repeating it reports false as a normal result, so a client may
    // safely send it twice.
    QCOMPARE(client.call("close_client_session", {{"session_id", sessionId}}).value("result"),
             QJsonValue(true));
    QVERIFY(!isOpen());
    QCOMPARE(client.call("close_client_session", {{"session_id", sessionId}}).value("result"),
             QJsonValue(false));
    // A missing session id, unlike an already closed session, is an error about the parameters.
    QCOMPARE(client.call("close_client_session", {}).value("error").toObject().value("code").toInt(), -32602);
}

void TestAppServer::unknownMethodIsMethodNotFound()
{
    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    const QJsonObject reply = client.call("no_such_method", {});
    // -32601 is JSON-RPC's code for an unknown method. The readable text is expected in a
    // description member.
    QCOMPARE(reply.value("error").toObject().value("code").toInt(), -32601);
    QVERIFY(!reply.value("error").toObject().value("description").toString().isEmpty());

    // Over HTTP an unknown path gives the status 404 and the same JSON-RPC error code in the body.
    const auto http = server_.http("GET", "/api/1.0/no_such_path/");
    QCOMPARE(http.status, 404);
    QCOMPARE(QJsonDocument::fromJson(http.body).object().value("error").toObject().value("code").toInt(),
             -32601);
}

void TestAppServer::malformedRequestIsParseError()
{
    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    // The text breaks off before any id, so the reply cannot be matched to a request; the test
    // waits for any reply instead.
    client.sendRaw("{\"jsonrpc\": \"2.0\", \"method\": ");
    QVERIFY(QTest::qWaitFor([&] { return !client.replies().isEmpty(); }, 5000));
    // -32700 is JSON-RPC's code for a parse error.
    QCOMPARE(client.replies().constLast().value("error").toObject().value("code").toInt(), -32700);
    // One bad frame must not cost the client its connection.
    QVERIFY(client.isConnected());
}

void TestAppServer::notificationsReachSubscribersOnly()
{
    JsonRpcTestClient journal;
    JsonRpcTestClient groups;
    JsonRpcTestClient none;
    QVERIFY(journal.open(server_.wsUrl()));
    QVERIFY(groups.open(server_.wsUrl()));
    QVERIFY(none.open(server_.wsUrl()));
    // subscribe() returns only after a round trip, so the recipient counts checked below do not
    // depend on timing.
    QVERIFY(journal.subscribe({"client_changed", "check_point_journal_changed"}));
    QVERIFY(groups.subscribe({"guest_groups_changed"}));

    // notify() reports how many sockets it sent to. Exactly one is expected for each name, as the
    // third client has not subscribed yet.
    QCOMPARE(server_.notify("client_changed", {{"id", "x"}}), 1);
    QCOMPARE(server_.notify("guest_groups_changed", {{"id", "g"}}), 1);
    QVERIFY(journal.waitForNotification("client_changed"));
    QVERIFY(groups.waitForNotification("guest_groups_changed"));
    // Both notifications went out in order on each socket, so the absent ones are not merely late.
    QCOMPARE(journal.notificationCount("guest_groups_changed"), 0);
    QCOMPARE(groups.notificationCount("client_changed"), 0);
    // The data object must arrive with the content given to notify().
    QCOMPARE(journal.notifications().constFirst().value("data").toObject().value("id").toString(),
             QStringLiteral("x"));

    // The subscription by JSON-RPC notification (no id) is what the workstation sends; it gets no reply.
    none.sendNotification("subscribe_notification", {{"names", QJsonArray{"client_removed"}}});
    // With no reply to wait for, the test repeats the notification until one socket is counted.
    // Attempts made before the subscription took effect reach nobody and do no harm.
    QVERIFY(QTest::qWaitFor([&] { return server_.notify("client_removed", {}) == 1; }, 5000));
    QVERIFY(none.waitForNotification("client_removed"));
    // Checked after a notification has arrived on this socket, so a reply sent earlier would
    // already be here.
    QVERIFY(none.replies().isEmpty());
}

void TestAppServer::passageNotifiesJournalAndVisitHistory()
{
    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    QVERIFY(client.subscribe({"check_point_journal_changed", "client_visit_history_changed"}));
    // Reports a passage by card number and gets back the journal row, whose id is compared with
    // the notification below.
    const QJsonObject row =
        server_.passage({{"card_number", guard(2).value("card_number")}, {"direction", "in"}});
    QVERIFY2(!row.isEmpty(), qPrintable(server_.errorString()));
    QCOMPARE(row.value("client_id").toString(), guard(2).value("client_id").toString());
    QVERIFY(row.value("is_confirmed").toBool());
    QVERIFY(client.waitForNotification("client_visit_history_changed"));
    QVERIFY(client.waitForNotification("check_point_journal_changed"));
    // Reading the first entry relies on the journal notification being sent before the
    // visit-history one; the waits above ensure that both have arrived.
    const QJsonObject journal = client.notifications().constFirst().value("data").toObject();
    QCOMPARE(journal.value("id").toString(), row.value("id").toString());
    QCOMPARE(journal.value("identity_type_id").toInt(), 1);

    // A blocked pass is logged as refused and moves nobody, so no visit-history notification.
    const int before = client.notificationCount("client_visit_history_changed");
    const QJsonObject refused = server_.passage({{"card_uid", guard(5).value("card_uid")}});
    QVERIFY(!refused.value("is_confirmed").toBool());
    // The count reaches 2 with the refused passage: one journal entry from the confirmed passage
    // and one from this.
    QVERIFY(
        QTest::qWaitFor([&] { return client.notificationCount("check_point_journal_changed") == 2; }, 5000));
    QCOMPARE(client.notificationCount("client_visit_history_changed"), before);
}

void TestAppServer::zoneLookup_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::newRow("building") << demo_.value("building_id").toString() << 1 << "Учебный корпус Б";
    // Braces are how QUuid writes an id by default, so the server must accept both spellings.
    QTest::newRow("id with braces") << "{" + demo_.value("building_id").toString() + "}" << 1
                                    << "Учебный корпус Б";
    // A freshly made id matches no zone. The expected answer is an empty list, not an error.
    QTest::newRow("unknown zone") << QUuid::createUuid().toString(QUuid::WithoutBraces) << 0 << QString();
}

void TestAppServer::zoneLookup()
{
    QFETCH(QString, id);
    QFETCH(int, count);
    QFETCH(QString, name);

    // GET with the query, as the models read...
    const auto get = server_.http("GET", "/api/1.0/codifier/zones/?id=" + QUrl::toPercentEncoding(id));
    QCOMPARE(get.status, 200);
    const QJsonArray viaGet = QJsonDocument::fromJson(get.body).object().value("result").toArray();
    QCOMPARE(viaGet.size(), count);
    // The row for the unknown zone has no first element to read, so the name is compared only when
    // something was found.
    if (count)
        QCOMPARE(viaGet.at(0).toObject().value("name").toString(), name);

    // ...and the synchronous call's JSON-RPC POST answer the same.
    const QJsonObject request{
        {"jsonrpc", "2.0"}, {"method", "codifier/zones"}, {"id", "z1"}, {"params", QJsonObject{{"id", id}}}};
    const auto post = server_.http("POST", "/api/1.0/codifier/zones/", QJsonDocument(request).toJson());
    // Compares the complete arrays, so a field that only one of the two ways returns would fail
    // the test.
    QCOMPARE(QJsonDocument::fromJson(post.body).object().value("result").toArray(), viaGet);
}

void TestAppServer::codifierFilterAndPaging()
{
    const QJsonArray checkPoints = demo_.value("check_point_id_list").toArray();
    // Joins two ids with a comma; filter_value takes such a list, and exactly those two rows must
    // come back.
    const QString two = checkPoints.at(0).toString() + "," + checkPoints.at(3).toString();
    const auto filtered =
        server_.http("GET", "/api/1.0/codifier/check_point/?filter_field=id&filter_value=" + two);
    QCOMPARE(QJsonDocument::fromJson(filtered.body).object().value("result").toArray().size(), 2);

    // An offset of 1 skips the first row and the limit of 2 ends the page, so it starts at id 2.
    const auto page = server_.http("GET", "/api/1.0/codifier/evacuation_type/?offset=1&limit=2");
    const QJsonArray rows = QJsonDocument::fromJson(page.body).object().value("result").toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toObject().value("id").toInt(), 2);

    // %3D decodes to an equals sign, so the field name reads "name=1". It matches no field and
    // must be refused as an invalid parameter instead of being ignored.
    const auto unknownField = server_.http("GET", "/api/1.0/codifier/zones/?name%3D1=2");
    QCOMPARE(
        QJsonDocument::fromJson(unknownField.body).object().value("error").toObject().value("code").toInt(),
        -32602);
    const auto unknownEntity = server_.http("GET", "/api/1.0/codifier/no_such_entity/");
    QCOMPARE(
        QJsonDocument::fromJson(unknownEntity.body).object().value("error").toObject().value("code").toInt(),
        -32602);
}

void TestAppServer::photoIsServed()
{
    const auto photo = server_.http("GET", "/photo/" + guard(0).value("client_id").toString() + ".png");
    QCOMPARE(photo.status, 200);
    QCOMPARE(photo.contentType, QByteArray("image/png"));
    // A PNG file starts with the byte 0x89 followed by the letters PNG. The escape ends before P,
    // which is not a hexadecimal digit.
    QVERIFY(photo.body.startsWith("\x89PNG"));
    // A client id that does not exist must give 404, not an empty picture.
    QCOMPARE(
        server_.http("GET", "/photo/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png").status,
        404);
}

void TestAppServer::webSocketFaults_data()
{
    QTest::addColumn<AppServerProcess::Fault>("fault");
    QTest::newRow("slow") << AppServerProcess::Fault::Slow;
    QTest::newRow("error") << AppServerProcess::Fault::Error;
    QTest::newRow("malformed") << AppServerProcess::Fault::Malformed;
    QTest::newRow("silent") << AppServerProcess::Fault::Silent;
    QTest::newRow("disconnect") << AppServerProcess::Fault::Disconnect;
}

void TestAppServer::webSocketFaults()
{
    QFETCH(AppServerProcess::Fault, fault);
    const QJsonObject findGuard{{"identity_type", 1}, {"card_uid", guard(0).value("card_uid")}};

    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    // Arms the fault for one WebSocket request. The delay of 1500 ms lies between the two waits of
    // the slow case: too long for 500 ms, well within 5000 ms.
    QVERIFY(server_.setFault(fault, 1, AppServerProcess::Channel::WebSocket, 1500));
    // Sent without waiting, because several of the faults never produce a reply with this id.
    const QString id = client.send("find_client", findGuard);
    switch (fault) {
    case AppServerProcess::Fault::Slow:
        QVERIFY(client.waitForReply(id, 500).isEmpty());
        // The same id is waited for again: a slow reply is late, not lost, and must still hold a
        // result.
        QVERIFY(!client.waitForReply(id, 5000).value("result").toObject().isEmpty());
        break;
    case AppServerProcess::Fault::Error: {
        const QJsonObject error = client.waitForReply(id).value("error").toObject();
        // -32000 lies in the range JSON-RPC leaves to servers for errors of their own.
        QCOMPARE(error.value("code").toInt(), -32000);
        QVERIFY(!error.value("description").toString().isEmpty());
        break;
    }
    case AppServerProcess::Fault::Malformed:
        // A broken frame cannot be tied to an id, so the test looks in the client's list of frames
        // that were not valid JSON.
        QVERIFY(QTest::qWaitFor([&] { return !client.malformedFrames().isEmpty(); }, 5000));
        break;
    case AppServerProcess::Fault::Silent:
        QVERIFY(client.waitForReply(id, 1000).isEmpty());
        break;
    case AppServerProcess::Fault::Disconnect:
        QVERIFY(client.waitForDisconnected());
        // Leaves the test here, since the checks after the switch need the connection that has
        // just been closed.
        return;
    case AppServerProcess::Fault::None:
        break;
    }
    // One fault was armed: the next request is answered normally, and HTTP was never affected.
    QVERIFY(
        client.call("find_client", findGuard).value("result").toObject().value("is_client_finded").toBool());
    // The server itself must report that the switch has gone back to none after its single use.
    QCOMPARE(server_.state().value("fault").toObject().value("mode").toString(), QStringLiteral("none"));
}

void TestAppServer::httpFaults_data()
{
    QTest::addColumn<AppServerProcess::Fault>("fault");
    QTest::newRow("error") << AppServerProcess::Fault::Error;
    QTest::newRow("malformed") << AppServerProcess::Fault::Malformed;
    QTest::newRow("silent") << AppServerProcess::Fault::Silent;
    QTest::newRow("disconnect") << AppServerProcess::Fault::Disconnect;
}

void TestAppServer::httpFaults()
{
    QFETCH(AppServerProcess::Fault, fault);
    const QString path = "/api/1.0/codifier/evacuation_type/";
    // Armed for two requests, which the loop below uses up; the request after it must be served
    // normally.
    QVERIFY(server_.setFault(fault, 2, AppServerProcess::Channel::Http));
    for (int i = 0; i < 2; ++i) {
        // The bound of one second keeps the silent case short, as no answer will come.
        const auto reply = server_.http("GET", path, QByteArray(), 1000);
        switch (fault) {
        case AppServerProcess::Fault::Error:
            QCOMPARE(reply.status, 500);
            QCOMPARE(
                QJsonDocument::fromJson(reply.body).object().value("error").toObject().value("code").toInt(),
                -32000);
            break;
        case AppServerProcess::Fault::Malformed: {
            // The fault is only in the body: the status is 200, so a client that looks at the
            // status alone would not notice it.
            QCOMPARE(reply.status, 200);
            QJsonParseError error;
            QJsonDocument::fromJson(reply.body, &error);
            QVERIFY(error.error != QJsonParseError::NoError);
            break;
        }
        default:
            // Silent and disconnect end alike for the caller: no HTTP status was received, which
            // is reported as -1.
            QCOMPARE(reply.status, -1);
            break;
        }
    }
    // Control paths never obey the switch, and the third request is served again.
    QVERIFY(!server_.demo().isEmpty());
    QCOMPARE(server_.http("GET", path).status, 200);
}

void TestAppServer::stopAnsweringHoldsNotificationsUntilResume()
{
    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    QVERIFY(client.subscribe({"client_changed"}));
    QVERIFY(server_.stopAnswering());
    // The client is still subscribed, but a paused server counts no recipient.
    QCOMPARE(server_.notify("client_changed", {}), 0);
    // While paused, neither a WebSocket call nor an HTTP request may be answered. The bounds of
    // 800 ms are short because both waits are expected to run out.
    QVERIFY(client.call("find_client", {{"identity_type", 0}, {"pin_code", 1}}, 800).isEmpty());
    QCOMPARE(server_.http("GET", "/api/1.0/codifier/doc_type/", QByteArray(), 800).status, -1);
    QVERIFY(server_.resume());
    // The subscription survives the pause: the client is counted again without subscribing anew.
    QCOMPARE(server_.notify("client_changed", {}), 1);
    QVERIFY(client.waitForNotification("client_changed"));
    QCOMPARE(server_.http("GET", "/api/1.0/codifier/doc_type/").status, 200);
}

void TestAppServer::dropWebSockets()
{
    JsonRpcTestClient first;
    JsonRpcTestClient second;
    QVERIFY(first.open(server_.wsUrl()));
    QVERIFY(second.open(server_.wsUrl()));
    // At least two, not exactly two, since a socket from an earlier test might still be counted.
    QVERIFY(server_.dropWebSockets() >= 2);
    QVERIFY(first.waitForDisconnected());
    QVERIFY(second.waitForDisconnected());
    // The server still accepts new connections.
    JsonRpcTestClient again;
    QVERIFY(again.open(server_.wsUrl()));
}

void TestAppServer::restartKeepsPortsAndStore()
{
    JsonRpcTestClient client;
    QVERIFY(client.open(server_.wsUrl()));
    // Leaves a session in the server's store whose id can be looked for after the restart.
    const QString sessionId =
        registerSession(client, {{"identity_type", 1}, {"card_uid", guard(0).value("card_uid")}})
            .value("result")
            .toObject()
            .value("session_id")
            .toString();
    QVERIFY(!sessionId.isEmpty());
    // Noted before the restart, because server_ is asked again afterwards and the two answers are
    // compared.
    const quint16 http = server_.httpPort();
    const quint16 ws = server_.wsPort();

    QVERIFY2(server_.restart(), qPrintable(server_.errorString()));
    // The old connection must end with the old process; this shows that the server really stopped.
    QVERIFY(client.waitForDisconnected());
    QCOMPARE(server_.httpPort(), http);
    QCOMPARE(server_.wsPort(), ws);
    bool found = false;
    const QJsonArray sessions = server_.state().value("sessions").toArray();
    // Searches by id, as sessions from earlier tests may be in the store too.
    for (const QJsonValue& session : sessions)
        found = found || session.toObject().value("id").toString() == sessionId;
    QVERIFY2(found, "the store is kept across a restart");
}

// Runs the tests with a QCoreApplication: the sockets get their event loop, and no display is
// needed.
QTEST_GUILESS_MAIN(TestAppServer)
#include "tst_appserver.moc"

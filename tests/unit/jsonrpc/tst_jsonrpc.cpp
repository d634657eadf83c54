/*
 * Tests the message classes from both ends, without a server. Requests are filled through setters
 * and compared as the JSON that jsonData() gives, and the checker gets raw bytes as they would
 * arrive. Replies are built with makeResultResponce() or makeErrorResponce(), or by hand where a
 * malformed one is wanted, and read back through setJsonData(). The tests share no state, so each
 * can run alone.
 */
#include "closeclientsessionrequest.h"
#include "jsonrpcboolresponce.h"
#include "jsonrpcchecker.h"
#include "jsonrpcrequest.h"
#include "registerclientsessionrequest.h"
#include "registerclientsessionresponce.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QtTest>

// Building, checking and reading JSON-RPC messages: what goes over the wire and how replies are read.
class TestJsonRpc : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs these slots by name: X_data runs first, then X once for each of its rows, so
    // both must be renamed together.
    void checker_data();
    void checker();
    void checkerAcceptsNullPointers();
    void variantToJsonValue_data();
    void variantToJsonValue();
    void requestIds();
    void registerSessionRequest();
    void closeSessionRequest();
    void registerSessionReply();
    void errorReplies_data();
    void errorReplies();
    void boolReply_data();
    void boolReply();
    void requestIdOfReply_data();
    void requestIdOfReply();
};

// Code 0 means that the request is accepted; checker() then returns before it looks at replyId, so
// that column counts only for refused rows. Text that does not parse gives -32700, and JSON that
// parses but is not a valid single request gives -32600.
void TestJsonRpc::checker_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonValue>("replyId");

    const QJsonValue null(QJsonValue::Null);
    const QJsonValue id(QStringLiteral("a1"));
    QTest::newRow("request") << QByteArray(R"({"jsonrpc":"2.0","method":"m","params":{"a":1},"id":"a1"})")
                             << 0 << id;
    QTest::newRow("params as array") << QByteArray(R"({"jsonrpc":"2.0","method":"m","params":[1],"id":1})")
                                     << 0 << QJsonValue(1);
    QTest::newRow("notification") << QByteArray(R"({"jsonrpc":"2.0","method":"m"})") << 0 << null;
    QTest::newRow("null id") << QByteArray(R"({"jsonrpc":"2.0","method":"m","id":null})") << 0 << null;

    // In these three rows the parser itself fails, so there is no object to take an id from and
    // the reply carries null.
    QTest::newRow("not JSON") << QByteArray(R"({"jsonrpc":"2.0","method")") << -32700 << null;
    QTest::newRow("empty") << QByteArray() << -32700 << null;
    QTest::newRow("binary garbage") << QByteArray("\x01\x02\xff", 3) << -32700 << null;
    QTest::newRow("bare string") << QByteArray(R"("text")") << -32600 << null;
    QTest::newRow("bare number") << QByteArray("42") << -32600 << null;
    QTest::newRow("empty batch") << QByteArray("[]") << -32600 << null;
    // The request inside would pass on its own. An array is refused as a whole, and the inner a1
    // is not used for the reply.
    QTest::newRow("batch") << QByteArray(R"([{"jsonrpc":"2.0","method":"m","id":"a1"}])") << -32600 << null;
    // From here the object is readable, so a usable id is echoed although another member is wrong;
    // the sender can then match the refusal to its request.
    QTest::newRow("no jsonrpc") << QByteArray(R"({"method":"m","id":"a1"})") << -32600 << id;
    QTest::newRow("jsonrpc 1.0") << QByteArray(R"({"jsonrpc":"1.0","method":"m","id":"a1"})") << -32600 << id;
    QTest::newRow("jsonrpc as number")
        << QByteArray(R"({"jsonrpc":2.0,"method":"m","id":"a1"})") << -32600 << id;
    QTest::newRow("no method") << QByteArray(R"({"jsonrpc":"2.0","id":"a1"})") << -32600 << id;
    QTest::newRow("method number") << QByteArray(R"({"jsonrpc":"2.0","method":5,"id":"a1"})") << -32600 << id;
    QTest::newRow("method empty") << QByteArray(R"({"jsonrpc":"2.0","method":"","id":"a1"})") << -32600 << id;
    // An object or a boolean is not accepted as an id, so it is not echoed either: the reply falls
    // back to null.
    QTest::newRow("id object") << QByteArray(R"({"jsonrpc":"2.0","method":"m","id":{"x":1}})") << -32600
                               << null;
    QTest::newRow("id bool") << QByteArray(R"({"jsonrpc":"2.0","method":"m","id":true})") << -32600 << null;
    QTest::newRow("params string") << QByteArray(R"({"jsonrpc":"2.0","method":"m","params":"x","id":"a1"})")
                                   << -32600 << id;
}

// The result argument has two uses: it holds the parsed request on success and a finished error
// reply on failure.
void TestJsonRpc::checker()
{
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    QFETCH(QJsonValue, replyId);

    QJsonObject result;
    QString error;
    // The start value shows that the checker writes the code on success too. If it did not, the
    // comparison with 0 below would see 12345.
    int errorCode = 12345;
    const bool ok = JsonRpcChecker::checkJsonRpcRequest(data, &result, &error, &errorCode);
    QCOMPARE(ok, code == 0);
    QCOMPARE(errorCode, code);
    if (ok) {
        QVERIFY(error.isEmpty());
        QCOMPARE(result, QJsonDocument::fromJson(data).object());
        return;
    }
    QVERIFY(!error.isEmpty());
    // The error reply is complete and ready to be sent back as it is.
    QCOMPARE(result.value("jsonrpc").toString(), QStringLiteral("2.0"));
    QVERIFY(!result.contains("result"));
    // An absent member would read as Undefined, which differs from Null, so rows that expect null
    // also demand that the id is present.
    QCOMPARE(result.value("id"), replyId);
    const QJsonObject errorObject = result.value("error").toObject();
    QCOMPARE(errorObject.value("code").toInt(), code);
    QCOMPARE(errorObject.value("message").toString(), error);
    QVERIFY(!errorObject.value("description").toString().isEmpty());
}

// A caller that wants only the verdict may pass null for the outputs and leave out the error code.
// Both outcomes are tried, because the checker has outputs to fill in either case.
void TestJsonRpc::checkerAcceptsNullPointers()
{
    QVERIFY(JsonRpcChecker::checkJsonRpcRequest(R"({"jsonrpc":"2.0","method":"m"})", nullptr, nullptr));
    QVERIFY(!JsonRpcChecker::checkJsonRpcRequest("{", nullptr, nullptr));
    QJsonObject errorObject;
    QVERIFY(!JsonRpcChecker::checkJsonRpcRequest("{", &errorObject, nullptr));
    QCOMPARE(errorObject.value("error").toObject().value("code").toInt(), -32700);
}

// Values without content, such as a null uuid, an invalid date or an empty QVariant, must become
// JSON null rather than an empty or zero-filled text.
void TestJsonRpc::variantToJsonValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QJsonValue>("expected");

    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c3a52-8d0e-4c55-9d5b-1b2a3c4d5e6f}"));
    QTest::newRow("uuid") << QVariant(id) << QJsonValue("6f1c3a52-8d0e-4c55-9d5b-1b2a3c4d5e6f");
    QTest::newRow("null uuid") << QVariant(QUuid()) << QJsonValue(QJsonValue::Null);
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << QJsonValue("2024-02-29");
    QTest::newRow("invalid date") << QVariant(QDate()) << QJsonValue(QJsonValue::Null);
    QTest::newRow("time") << QVariant(QTime(7, 5, 9)) << QJsonValue("07:05:09");
    // An offset of 3 * 3600 = 10800 seconds has to appear as +03:00, with the local time 10:20:30
    // kept and not shifted to UTC.
    QTest::newRow("date-time with offset")
        << QVariant(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), QTimeZone(3 * 3600)))
        << QJsonValue("2024-05-01T10:20:30+03:00");
    QTest::newRow("date-time UTC") << QVariant(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30), Qt::UTC))
                                   << QJsonValue("2024-05-01T10:20:30Z");
    QTest::newRow("int") << QVariant(-17) << QJsonValue(-17);
    // 4000000000 is above 2147483647, the largest 32-bit signed integer, so a detour through int
    // would make it negative.
    QTest::newRow("uint") << QVariant(4000000000u) << QJsonValue(qint64(4000000000));
    // 2^53 = 9007199254740992 is still sent as a number. One step further from zero, as in the
    // negative row below, the value becomes text, because a double cannot tell 2^53 + 1 from 2^53.
    QTest::newRow("qint64 exact") << QVariant(qint64(9007199254740992))
                                  << QJsonValue(qint64(9007199254740992));
    // A 7-byte card number beyond what a JSON number keeps exactly.
    QTest::newRow("qint64 beyond 2^53")
        << QVariant(qint64(72057594037927935)) << QJsonValue("72057594037927935");
    QTest::newRow("negative beyond 2^53")
        << QVariant(qint64(-9007199254740993)) << QJsonValue("-9007199254740993");
    // The length is given because the data starts with a zero byte. In Base64 the bits of 00 FF
    // form the groups 000000, 001111 and 1111 padded to 111100, which are A, P and 8.
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff", 2)) << QJsonValue("AP8=");
    QTest::newRow("text") << QVariant(QStringLiteral("Иванов")) << QJsonValue("Иванов");
    QTest::newRow("invalid") << QVariant() << QJsonValue(QJsonValue::Null);
}

void TestJsonRpc::variantToJsonValue()
{
    QFETCH(QVariant, value);
    QFETCH(QJsonValue, expected);
    QCOMPARE(JsonRpcMessage::variantToJsonValue(value), expected);
}

void TestJsonRpc::requestIds()
{
    const JsonRpcRequest first;
    const JsonRpcRequest second;
    QVERIFY(!first.requestId().isNull());
    QVERIFY(first.requestId() != second.requestId());
    const QString idText = first.jsonData().value("id").toString();
    // fromString() accepts a uuid with or without braces, so the comparison below would not notice
    // them.
    QVERIFY(!idText.startsWith('{'));
    QCOMPARE(QUuid::fromString(idText), first.requestId());

    // A null id makes a notification: no "id" member, so no reply.
    JsonRpcRequest notification(QStringLiteral("subscribe_notification"), QUuid());
    QVERIFY(!notification.jsonData().contains("id"));
    QVERIFY(!notification.jsonData().contains("params"));
    notification.setParams(QJsonObject{{"names", QJsonArray{"a"}}});
    QCOMPARE(notification.jsonData(), (QJsonObject{{"jsonrpc", "2.0"},
                                                   {"method", "subscribe_notification"},
                                                   {"params", QJsonObject{{"names", QJsonArray{"a"}}}}}));
}

// The expected enum values are written as bare numbers, so renumbering an enum fails here instead
// of silently changing what goes over the wire.
void TestJsonRpc::registerSessionRequest()
{
    const QUuid serviceId = QUuid::createUuid();
    const QUuid requestId = QUuid::createUuid();
    const QByteArray image("\x89PNG\r\n\x00\x01", 8);

    RegisterClientSessionRequest request;
    request.setArmServiceUuid(serviceId);
    request.setRequestId(requestId);
    request.setIdentityType(Varo::CardIdentity);
    request.setCardType(Varo::MifareCard);
    // This is 2^56 - 1, above 2^53, which is why card_uid is expected as text further down while
    // pin_code stays a number.
    request.setCardUid(Q_INT64_C(72057594037927935));
    request.setIdentityData(image);
    request.setPinCode(1234);

    const QJsonObject json = request.jsonData();
    QCOMPARE(json.value("jsonrpc").toString(), QStringLiteral("2.0"));
    QCOMPARE(json.value("method").toString(), QStringLiteral("register_client_session"));
    QCOMPARE(json.value("id").toString(), requestId.toString(QUuid::WithoutBraces));
    const QJsonObject params = json.value("params").toObject();
    QCOMPARE(params.value("arm_service_id").toString(), serviceId.toString(QUuid::WithoutBraces));
    QCOMPARE(params.value("identity_type").toInt(), 1);
    QCOMPARE(params.value("card_type").toInt(), 2);
    QCOMPARE(params.value("card_uid").toString(), QStringLiteral("72057594037927935"));
    // A JSON string cannot hold arbitrary bytes, so the image travels as Base64 and must decode to
    // the same 8 bytes, the zero byte included.
    QCOMPARE(QByteArray::fromBase64(params.value("identity_data").toString().toLatin1()), image);
    QCOMPARE(params.value("pin_code").toInt(), 1234);
    // The compact text passes the server's own check.
    QVERIFY(JsonRpcChecker::checkJsonRpcRequest(QJsonDocument(json).toJson(QJsonDocument::Compact), nullptr,
                                                nullptr));

    // Only what was set travels.
    RegisterClientSessionRequest pinOnly;
    pinOnly.setIdentityType(Varo::PinCodeIdentity);
    // Zero counts as a value: pin_code is sent because the setter was called, not because the
    // number differs from a default.
    pinOnly.setPinCode(0);
    // keys() returns the names sorted, so the list can be compared directly; a card or image
    // member that was not set would show up as an extra name.
    QCOMPARE(pinOnly.jsonData().value("params").toObject().keys(),
             (QStringList{"identity_type", "pin_code"}));
}

void TestJsonRpc::closeSessionRequest()
{
    const QUuid sessionId = QUuid::createUuid();
    CloseClientSessionRequest request;
    request.setSessionId(sessionId);
    const QJsonObject json = request.jsonData();
    QCOMPARE(json.value("method").toString(), QStringLiteral("close_client_session"));
    QCOMPARE(json.value("params").toObject(),
             (QJsonObject{{"session_id", sessionId.toString(QUuid::WithoutBraces)}}));
    // Its reply is answered too, even though nobody waits for it.
    QVERIFY(!QUuid::fromString(json.value("id").toString()).isNull());
}

// Reads a granted reply and a refused one, both wrapped by makeResultResponce(). The error code is
// 0 in both; is_has_rule tells whether access is given and rule_message gives the reason.
void TestJsonRpc::registerSessionReply()
{
    const QUuid requestId = QUuid::createUuid();
    const QUuid clientId = QUuid::createUuid();
    const QUuid sessionId = QUuid::createUuid();
    const QJsonObject reply = JsonRpcMessage::makeResultResponce(
        QJsonObject{{"is_client_finded", true},
                    {"client_id", clientId.toString(QUuid::WithoutBraces)},
                    {"surname", "Петров"},
                    {"name", "Иван"},
                    {"patromic", "Сергеевич"},
                    {"is_has_rule", true},
                    {"rule_message", "Добро пожаловать"},
                    {"session_id", sessionId.toString(QUuid::WithoutBraces)}},
        requestId.toString(QUuid::WithoutBraces));

    RegisterClientSessionResponce responce(JsonRpcResponce::requestId(reply));
    responce.setJsonData(reply);
    QCOMPARE(responce.requestId(), requestId);
    QCOMPARE(responce.errorCode(), 0);
    QVERIFY(responce.isClientFinded());
    QCOMPARE(responce.clientId(), clientId);
    QCOMPARE(responce.surname(), QStringLiteral("Петров"));
    QCOMPARE(responce.name(), QStringLiteral("Иван"));
    QCOMPARE(responce.patromic(), QStringLiteral("Сергеевич"));
    QVERIFY(responce.isHasRule());
    QCOMPARE(responce.ruleMessage(), QStringLiteral("Добро пожаловать"));
    QCOMPARE(responce.sessionId(), sessionId);

    // A refusal is a result, not an error.
    const QJsonObject refusal =
        JsonRpcMessage::makeResultResponce(QJsonObject{{"is_client_finded", false},
                                                       {"is_has_rule", false},
                                                       {"rule_message", "Нет доступа"},
                                                       {"client_id", QJsonValue::Null},
                                                       {"session_id", QJsonValue::Null}},
                                           requestId.toString(QUuid::WithoutBraces));
    RegisterClientSessionResponce refused(requestId);
    refused.setJsonData(refusal);
    QCOMPARE(refused.errorCode(), 0);
    QVERIFY(!refused.isHasRule());
    QVERIFY(refused.clientId().isNull());
    QVERIFY(refused.sessionId().isNull());
    QCOMPARE(refused.ruleMessage(), QStringLiteral("Нет доступа"));
}

// The message column is the error's own text. The ruleMessage column is picked in order: the
// description, else the message, else a fixed text, so it is filled in each row.
void TestJsonRpc::errorReplies_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("ruleMessage");

    QTest::newRow("error with description")
        << JsonRpcMessage::makeErrorResponce(-32602, "Invalid params", "Неизвестный тип идентификации", "x")
        << -32602 << "Invalid params"
        << "Неизвестный тип идентификации";
    QTest::newRow("error without description")
        << JsonRpcMessage::makeErrorResponce(-32000, "No connection", QString(), "x") << -32000
        << "No connection"
        << "No connection";
    // Without a code the reader assumes -32000, so the reply cannot pass for a success with code
    // 0.
    QTest::newRow("error without code")
        << QJsonObject{{"jsonrpc", "2.0"}, {"id", "x"}, {"error", QJsonObject{{"message", "boom"}}}} << -32000
        << "boom"
        << "boom";
    // The guard is never left with an empty refusal, whatever the error holds.
    QTest::newRow("error without texts")
        << QJsonObject{{"jsonrpc", "2.0"}, {"id", "x"}, {"error", QJsonObject{{"code", -32000}}}} << -32000
        << QString() << "Неизвестная ошибка";
    // An error member that is present but is not an object still counts as an error, with the
    // assumed code and no message.
    QTest::newRow("error as an empty text")
        << QJsonObject{{"jsonrpc", "2.0"}, {"id", "x"}, {"error", QString()}} << -32000 << QString()
        << "Неизвестная ошибка";
    QTest::newRow("neither result nor error") << QJsonObject{{"jsonrpc", "2.0"}, {"id", "x"}} << -32603
                                              << "Malformed reply: neither result nor error"
                                              << "Malformed reply: neither result nor error";
}

void TestJsonRpc::errorReplies()
{
    QFETCH(QJsonObject, reply);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, ruleMessage);

    // The random id does not match the x in the replies: setJsonData() reads the reply it is given
    // without requiring the two to agree.
    RegisterClientSessionResponce responce(QUuid::createUuid());
    responce.setJsonData(reply);
    QCOMPARE(responce.errorCode(), code);
    QCOMPARE(responce.errorMessage(), message);
    // A failed sign-in never counts as granted, and its reason is not lost.
    QVERIFY(!responce.isHasRule());
    QVERIFY(!responce.isClientFinded());
    QVERIFY(responce.sessionId().isNull());
    QCOMPARE(responce.ruleMessage(), ruleMessage);
}

// A yes can come as a bare true or as is_ok inside an object. The other rows, an object without
// is_ok and an error included, have to read as no.
void TestJsonRpc::boolReply_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<bool>("isOk");

    QTest::newRow("true") << JsonRpcMessage::makeResultResponce(true, "x") << true;
    QTest::newRow("false") << JsonRpcMessage::makeResultResponce(false, "x") << false;
    QTest::newRow("is_ok true") << JsonRpcMessage::makeResultResponce(QJsonObject{{"is_ok", true}}, "x")
                                << true;
    QTest::newRow("is_ok false") << JsonRpcMessage::makeResultResponce(QJsonObject{{"is_ok", false}}, "x")
                                 << false;
    QTest::newRow("empty object") << JsonRpcMessage::makeResultResponce(QJsonObject(), "x") << false;
    QTest::newRow("error") << JsonRpcMessage::makeErrorResponce(-32000, "m", "d", "x") << false;
}

void TestJsonRpc::boolReply()
{
    QFETCH(QJsonObject, reply);
    QFETCH(bool, isOk);
    JsonRpcBoolResponce responce(JsonRpcResponce::requestId(reply));
    responce.setJsonData(reply);
    QCOMPARE(responce.isOk(), isOk);
}

// An id that is not a uuid gives the null uuid instead of a failure, so a caller has one value to
// test for a reply that it cannot match to a request.
void TestJsonRpc::requestIdOfReply_data()
{
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<QUuid>("expected");
    const QUuid id = QUuid::createUuid();
    QTest::newRow("without braces") << QJsonValue(id.toString(QUuid::WithoutBraces)) << id;
    QTest::newRow("with braces") << QJsonValue(id.toString()) << id;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QUuid();
    QTest::newRow("number") << QJsonValue(7) << QUuid();
    QTest::newRow("not a uuid") << QJsonValue("abc") << QUuid();
}

void TestJsonRpc::requestIdOfReply()
{
    QFETCH(QJsonValue, id);
    QFETCH(QUuid, expected);
    QCOMPARE(JsonRpcResponce::requestId(JsonRpcMessage::makeResultResponce(true, id)), expected);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestJsonRpc)
#include "tst_jsonrpc.moc"

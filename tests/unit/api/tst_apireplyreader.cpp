/*
 * Feeds reply bodies to ApiReplyReader::fromBody and compares what the reader makes of them with
 * the expected values. body_data() fills a table, and Qt Test runs body() once for each row, which
 * fetches its values by column name. The rows fix which text is shown: the description when there
 * is one, else the message, else a general text. They also fix the payload: the result when the
 * body has one and no top-level error, otherwise the whole document, or null when parsing fails.
 */
#include "apireplyreader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

// Reading the body of an HTTP API reply: payload, error texts and the parse error text.
class TestApiReplyReader : public QObject
{
    Q_OBJECT
private slots:
    void body_data();
    void body();
};

void TestApiReplyReader::body_data()
{
    // Rows stream their values in this column order, and each type must match the QFETCH of the
    // same name in body().
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("errorText");

    // A null payload also belongs to the successful "result null" row, so only isError tells the
    // two apart.
    const QJsonValue notJson(QJsonValue::Null);
    QTest::newRow("result array") << QByteArray(R"({"jsonrpc":"2.0","id":"1","result":[1,2]})") << false
                                  << QJsonValue(QJsonArray{1, 2}) << QString() << QString() << QString();
    // Presence of the member counts, not its value: a null result gives a null payload, not the
    // whole object.
    QTest::newRow("result null") << QByteArray(R"({"jsonrpc":"2.0","id":"1","result":null})") << false
                                 << QJsonValue(QJsonValue::Null) << QString() << QString() << QString();
    QTest::newRow("bare array") << QByteArray(R"([{"a":1}])") << false
                                << QJsonValue(QJsonArray{QJsonObject{{"a", 1}}}) << QString() << QString()
                                << QString();
    QTest::newRow("object without result")
        << QByteArray(R"({"a":1})") << false << QJsonValue(QJsonObject{{"a", 1}}) << QString() << QString()
        << QString();
    QTest::newRow("null error with result") << QByteArray(R"({"error":null,"result":true})") << false
                                            << QJsonValue(true) << QString() << QString() << QString();
    // A server that writes "error": null beside every result may still put its refusal inside the result.
    QTest::newRow("null error, refusal in the result")
        << QByteArray(
               R"({"error":null,"result":{"error":{"message":"Denied","description":"Пропуск запрещён"}}})")
        << true
        << QJsonValue(QJsonObject{
               {"error", QJsonObject{{"message", "Denied"}, {"description", "Пропуск запрещён"}}}})
        << "Denied"
        << "Пропуск запрещён"
        << "Пропуск запрещён";
    // The payload keeps the outer object here, id included, while a refusal inside the result
    // leaves only that result as payload.
    QTest::newRow("error with description")
        << QByteArray(
               R"({"id":"1","error":{"code":-32000,"message":"Denied","description":"Пропуск запрещён"}})")
        << true
        << QJsonValue(QJsonObject{
               {"id", "1"},
               {"error",
                QJsonObject{{"code", -32000}, {"message", "Denied"}, {"description", "Пропуск запрещён"}}}})
        << "Denied"
        << "Пропуск запрещён"
        << "Пропуск запрещён";
    QTest::newRow("error with message only")
        << QByteArray(R"({"error":{"code":1,"message":"Denied"}})") << true
        << QJsonValue(QJsonObject{{"error", QJsonObject{{"code", 1}, {"message", "Denied"}}}}) << "Denied"
        << QString() << "Denied";
    // An empty error object is still an error: message stays empty and only errorText gets the
    // general text.
    QTest::newRow("empty error") << QByteArray(R"({"error":{}})") << true
                                 << QJsonValue(QJsonObject{{"error", QJsonObject()}}) << QString()
                                 << QString() << "Неизвестная ошибка";
    // An error given as a plain string becomes the message itself.
    QTest::newRow("error as text") << QByteArray(R"({"error":"boom"})") << true
                                   << QJsonValue(QJsonObject{{"error", "boom"}}) << "boom" << QString()
                                   << "boom";
    QTest::newRow("not JSON") << QByteArray("<html>") << true << notJson
                              << "Ошибка разбора ответа: illegal value (позиция 1)" << QString()
                              << "Ошибка разбора ответа: illegal value (позиция 1)";
    // The body is 13 bytes long, so the position is the end of the input; the 1 already read does
    // not reach the payload.
    QTest::newRow("cut short") << QByteArray(R"({"result":[1,)") << true << notJson
                               << "Ошибка разбора ответа: unterminated array (позиция 13)" << QString()
                               << "Ошибка разбора ответа: unterminated array (позиция 13)";
    // No bytes at all is a parse error at position 0, not a success without data.
    QTest::newRow("empty body") << QByteArray() << true << notJson
                                << "Ошибка разбора ответа: illegal value (позиция 0)" << QString()
                                << "Ошибка разбора ответа: illegal value (позиция 0)";
}

void TestApiReplyReader::body()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, isError);
    QFETCH(QJsonValue, payload);
    QFETCH(QString, message);
    QFETCH(QString, description);
    QFETCH(QString, errorText);

    const ApiReplyReader reader = ApiReplyReader::fromBody(body);
    // QCOMPARE leaves the function at the first mismatch, so a wrong isError hides the checks
    // below it.
    QCOMPARE(reader.isError(), isError);
    QCOMPARE(reader.payload(), payload);
    // A null and an empty QString compare equal, so the QString() rows accept either.
    QCOMPARE(reader.message(), message);
    QCOMPARE(reader.description(), description);
    QCOMPARE(reader.errorText(), errorText);
}

QTEST_GUILESS_MAIN(TestApiReplyReader)
#include "tst_apireplyreader.moc"

// ApiReplyReader on arbitrary bodies of the HTTP API: a body that is no JSON is the parse error with the
// parser's offset; an "error" member of the document or of its "result" object, other than null, makes an
// error; an error always has a text for a person (description, else message, else "Неизвестная ошибка"); a
// success is an object or an array whose payload is its "result" when it has one.

#include "apireplyreader.h"
#include "fuzzexpect.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>

namespace {
// Undefined is an absent member and null a present one without content; neither counts. Other
// values do, even false, 0 or an empty string.
bool isSet(const QJsonValue& value)
{
    return !value.isUndefined() && !value.isNull();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzExpect::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(bytes), qsizetype(size));
    // Stored before the reader runs, so that a property failing further down is printed with these
    // bytes.
    FuzzExpect::setInput(body);
    const ApiReplyReader reader = ApiReplyReader::fromBody(body);

    // fromBody is given no status, so 0 is the only value the reader can rightly report.
    FuzzExpect::that(reader.httpStatus() == 0, QStringLiteral("a body alone has an HTTP status"));
    if (reader.isError()) {
        const QString text = reader.errorText();
        FuzzExpect::that(!text.isEmpty(), QStringLiteral("an error without a text for a person"));
        // Rebuilt from the reader's own fields, so this checks only that they agree with each
        // other: an empty description with the message "Denied" must give "Denied". Whether there
        // should be an error at all is checked against the body below.
        const QString expected = !reader.description().isEmpty() ? reader.description()
                                 : !reader.message().isEmpty()   ? reader.message()
                                                               : QStringLiteral("Неизвестная ошибка");
        FuzzExpect::that(text == expected,
                         QStringLiteral("error text \"%1\" instead of \"%2\"").arg(text, expected));
    } else {
        FuzzExpect::that(reader.errorText().isEmpty() && reader.message().isEmpty() &&
                             reader.description().isEmpty(),
                         QStringLiteral("a success with an error text"));
    }

    // A second parse, independent of the reader, decides what the body really is. It uses Qt's
    // parser so that the error string and offset can be compared literally.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        FuzzExpect::that(reader.isError(), QStringLiteral("a body that is no JSON passes"));
        FuzzExpect::that(reader.document().isNull() || reader.document().isUndefined(),
                         QStringLiteral("a body that is no JSON has a document"));
        const QString start = QStringLiteral("Ошибка разбора ответа: %1 (позиция %2)")
                                  .arg(parseError.errorString())
                                  .arg(parseError.offset);
        FuzzExpect::that(
            reader.errorText() == start,
            QStringLiteral("parse error text \"%1\" instead of \"%2\"").arg(reader.errorText(), start));
        // Without a document there are no members to compare, so the checks end here.
        return 0;
    }

    // An array has no "error" or "result" member, so it can neither be refused nor unwrapped.
    if (document.isArray()) {
        FuzzExpect::that(!reader.isError() && reader.document() == QJsonValue(document.array()) &&
                             reader.payload() == reader.document(),
                         QStringLiteral("a bare array is not a success with itself as payload"));
        return 0;
    }

    const QJsonObject object = document.object();
    FuzzExpect::that(reader.document() == QJsonValue(object),
                     QStringLiteral("the document is not the body's"));
    // toObject() turns a result that is no object into an empty one, so "result": 5 holds no
    // nested error. For {"error": null, "result": {"error": "x"}} the first test is false and the
    // second true, hence refused.
    const QJsonValue result = object.value(QStringLiteral("result"));
    const bool refused = isSet(object.value(QStringLiteral("error"))) ||
                         isSet(result.toObject().value(QStringLiteral("error")));
    FuzzExpect::that(reader.isError() == refused,
                     QStringLiteral("isError %1 for error %2 and result %3")
                         .arg(reader.isError() ? QStringLiteral("true") : QStringLiteral("false"),
                              FuzzExpect::show(object.value(QStringLiteral("error"))),
                              FuzzExpect::show(result)));
    // The test is contains(), not isSet(): with "result": null the payload is null, not the whole
    // object.
    FuzzExpect::that(reader.payload() ==
                         (object.contains(QStringLiteral("result")) ? result : QJsonValue(object)),
                     QStringLiteral("payload %1").arg(FuzzExpect::show(reader.payload())));
    return 0;
}

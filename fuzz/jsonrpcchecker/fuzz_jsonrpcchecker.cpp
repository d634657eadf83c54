// JsonRpcChecker on arbitrary bytes: a well-formed request is passed through unchanged and passes again once
// written out; anything else gets exactly one of the protocol's two error replies (-32700 for bytes that are
// no JSON, -32600 for JSON that is no request) carrying the request's id when it could be read, never a reply
// of another shape. The pointers the caller leaves null change nothing.

#include "fuzzexpect.h"
#include "jsonrpcchecker.h"
#include "jsonrpcmessage.h"
#include "standarderrorreply.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>

namespace {

// An undefined id is a request without that member, which is accepted just like null; booleans,
// arrays and objects are not ids.
bool isRequestId(const QJsonValue& id)
{
    return id.isUndefined() || id.isNull() || id.isString() || id.isDouble();
}

void checkAccepted(const QByteArray& data, const QJsonObject& result)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // The bytes are parsed again here so that the verdict is measured against Qt's parser and not
    // against the checker's own output.
    FuzzExpect::that(parseError.error == QJsonParseError::NoError && document.isObject(),
                     QStringLiteral("accepted bytes that are no JSON object"));
    // Compares the whole object, so members the protocol does not know must come through as well.
    FuzzExpect::that(result == document.object(), QStringLiteral("the accepted request was changed"));
    FuzzExpect::that(result.value(QStringLiteral("jsonrpc")) == QJsonValue(QStringLiteral("2.0")),
                     QStringLiteral("accepted jsonrpc %1").arg(FuzzExpect::show(result.value("jsonrpc"))));
    const QJsonValue method = result.value(QStringLiteral("method"));
    FuzzExpect::that(method.isString() && !method.toString().isEmpty(),
                     QStringLiteral("accepted method %1").arg(FuzzExpect::show(method)));
    FuzzExpect::that(isRequestId(result.value(QStringLiteral("id"))),
                     QStringLiteral("accepted id %1").arg(FuzzExpect::show(result.value("id"))));
    const QJsonValue params = result.value(QStringLiteral("params"));
    // Params may be left out, but "params": null is not the same as absent and must not have been
    // accepted.
    FuzzExpect::that(params.isUndefined() || params.isObject() || params.isArray(),
                     QStringLiteral("accepted params %1").arg(FuzzExpect::show(params)));

    // What a tool sends after reading it back must pass the same way.
    QJsonObject again;
    // Feeds the compact form back into the checker; whitespace and member order may differ from
    // the original bytes, the verdict and the content may not.
    FuzzExpect::that(JsonRpcChecker::checkJsonRpcRequest(QJsonDocument(result).toJson(QJsonDocument::Compact),
                                                         &again, nullptr),
                     QStringLiteral("the accepted request, written out compactly, is refused"));
    FuzzExpect::that(again == result, QStringLiteral("the accepted request does not read back the same"));
}

void checkRefused(const QByteArray& data, const QJsonObject& reply, const QString& error, int errorCode)
{
    // The shape comes first: the accessors below return 0 or an empty string for missing members,
    // which would blur the message about what is wrong.
    const QString shape = StandardErrorReply::problem(reply);
    FuzzExpect::that(shape.isEmpty(), QStringLiteral("refusal is no standard error reply: %1").arg(shape));
    const int code = StandardErrorReply::code(reply);
    // The code is handed out twice, through the pointer and inside the reply, and the two must
    // agree; the same goes for the text below.
    FuzzExpect::that(errorCode == code,
                     QStringLiteral("error code %1, reply code %2").arg(errorCode).arg(code));
    FuzzExpect::that(error == StandardErrorReply::message(reply),
                     QStringLiteral("error text \"%1\" is not the reply's message").arg(error));
    // Stricter than problem(), which lets a reply without a description pass.
    FuzzExpect::that(!StandardErrorReply::description(reply).isEmpty(),
                     QStringLiteral("refusal without a description"));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Bytes that do not parse may be refused with either code, but a document that does parse must
    // never be called a parse error.
    if (parseError.error != QJsonParseError::NoError) {
        FuzzExpect::that(code == JsonRpcMessage::ParseError || code == JsonRpcMessage::InvalidRequest,
                         QStringLiteral("bytes that are no JSON document refused with %1").arg(code));
    } else {
        FuzzExpect::that(code == JsonRpcMessage::InvalidRequest,
                         QStringLiteral("a JSON document refused with %1 instead of -32600").arg(code));
    }
    // The checks above leave only two codes, so everything but ParseError can be taken as
    // InvalidRequest.
    const QString expectedMessage = code == JsonRpcMessage::ParseError ? QStringLiteral("Parse error")
                                                                       : QStringLiteral("Invalid Request");
    FuzzExpect::that(
        StandardErrorReply::message(reply) == expectedMessage,
        QStringLiteral("code %1 with message \"%2\"").arg(code).arg(StandardErrorReply::message(reply)));

    // The reply carries the request's own id when it has a usable one, else null.
    const QJsonValue requestId = document.isObject() ? document.object().value(QStringLiteral("id"))
                                                     : QJsonValue(QJsonValue::Undefined);
    const QJsonValue replyId = reply.value(QStringLiteral("id"));
    // A null id in the reply is accepted even when the request had a usable one; a different id is
    // not. Request id 7 may be answered with 7 or null, but not with "7". If the bytes did not
    // parse, requestId is undefined and only null is left.
    const bool usable = requestId.isString() || requestId.isDouble();
    FuzzExpect::that(replyId.isNull() || (usable && replyId == requestId),
                     QStringLiteral("reply id %1 for request id %2")
                         .arg(FuzzExpect::show(replyId), FuzzExpect::show(requestId)));

    // The reply is sent as compact JSON and must read back as itself.
    const QJsonDocument sent = QJsonDocument::fromJson(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    // If the written reply could not be parsed, sent would hold an empty object and the comparison
    // would fail too.
    FuzzExpect::that(sent.object() == reply, QStringLiteral("the error reply does not read back the same"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzExpect::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    FuzzExpect::setInput(data);

    QJsonObject result;
    // Start values that the checker must overwrite: if it left either output untouched on success,
    // "unset" or 12345 would fail the check for an empty text and NoError.
    QString error = QStringLiteral("unset");
    int errorCode = 12345;
    const bool accepted = JsonRpcChecker::checkJsonRpcRequest(data, &result, &error, &errorCode);
    // The second call passes no output pointers at all, so it also exercises the paths where the
    // checker has nowhere to write.
    FuzzExpect::that(JsonRpcChecker::checkJsonRpcRequest(data, nullptr, nullptr, nullptr) == accepted,
                     QStringLiteral("the verdict depends on the pointers given"));
    if (accepted) {
        FuzzExpect::that(
            error.isEmpty() && errorCode == JsonRpcMessage::NoError,
            QStringLiteral("accepted with error \"%1\" %2").arg(error, QString::number(errorCode)));
        checkAccepted(data, result);
    } else {
        // After a refusal the same result object holds the error reply instead of the request.
        checkRefused(data, result, error, errorCode);
    }
    return 0;
}

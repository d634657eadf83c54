/*
 * Checks a request step by step, from raw bytes to the params member, and stops at the first
 * violation. Each refusal goes through fail(), which builds the reply and fills whichever outputs
 * the caller supplied. The order matters: the id is read as soon as there is an object, so that
 * later refusals can carry it.
 */
#include "jsonrpcchecker.h"

#include "jsonrpcmessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Returns false so that a check can report and leave in one statement. The short protocol message
// also goes to *error, while the Russian description appears only in the reply.
bool fail(int code, const QString& message, const QString& description, const QJsonValue& id,
          QJsonObject* result, QString* error, int* errorCode)
{
    if (result)
        *result = JsonRpcMessage::makeErrorResponce(code, message, description, id);
    if (error)
        *error = message;
    if (errorCode)
        *errorCode = code;
    return false;
}

// An undefined id is accepted because a request without one is a notification. Booleans, arrays
// and objects are refused.
bool isValidId(const QJsonValue& id)
{
    // Fractional ids are allowed by the protocol but discouraged; they are accepted here all the same.
    return id.isUndefined() || id.isNull() || id.isString() || id.isDouble();
}

} // namespace

bool JsonRpcChecker::checkJsonRpcRequest(const QByteArray& data, QJsonObject* result, QString* error,
                                         int* errorCode)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A lone JSON value ("text", 42, null) is valid JSON that is no request, which the protocol tells
        // apart from bytes that are no JSON at all; the parser rejects both alike.
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + data + ']');
        // Wrapping tells the cases apart: 42 becomes [42], one element, and is an invalid request.
        // Empty input becomes [], with no element, and "1,2" becomes two, so both remain parse
        // errors.
        if (wrapped.isArray() && wrapped.array().size() == 1) {
            return fail(JsonRpcMessage::InvalidRequest, QStringLiteral("Invalid Request"),
                        QStringLiteral("Запрос должен быть объектом JSON"), QJsonValue::Null, result, error,
                        errorCode);
        }
        return fail(JsonRpcMessage::ParseError, QStringLiteral("Parse error"),
                    QStringLiteral("Ошибка разбора запроса: %1 (позиция %2)")
                        .arg(parseError.errorString())
                        .arg(parseError.offset),
                    QJsonValue::Null, result, error, errorCode);
    }
    if (document.isArray()) {
        return fail(JsonRpcMessage::InvalidRequest, QStringLiteral("Invalid Request"),
                    QStringLiteral("Пакетные запросы не поддерживаются"), QJsonValue::Null, result, error,
                    errorCode);
    }
    if (!document.isObject()) {
        return fail(JsonRpcMessage::InvalidRequest, QStringLiteral("Invalid Request"),
                    QStringLiteral("Запрос должен быть объектом JSON"), QJsonValue::Null, result, error,
                    errorCode);
    }
    const QJsonObject request = document.object();
    const QJsonValue id = request.value(QStringLiteral("id"));
    // The version and method are checked before the id is, so an unusable id must already be
    // replaced by null here, or their error replies would echo it.
    const QJsonValue replyId = isValidId(id) ? id : QJsonValue(QJsonValue::Null);
    // The version has to be a string: for the number 2.0 toString() gives an empty string, and the
    // request is refused.
    if (request.value(QStringLiteral("jsonrpc")).toString() != JsonRpcMessage::protocolVersion) {
        return fail(JsonRpcMessage::InvalidRequest, QStringLiteral("Invalid Request"),
                    QStringLiteral("Поле jsonrpc должно быть равно \"2.0\""), replyId, result, error,
                    errorCode);
    }
    const QJsonValue method = request.value(QStringLiteral("method"));
    if (!method.isString() || method.toString().isEmpty()) {
        return fail(JsonRpcMessage::InvalidRequest, QStringLiteral("Invalid Request"),
                    QStringLiteral("Не указан метод (method)"), replyId, result, error, errorCode);
    }
    if (!isValidId(id)) {
        return fail(JsonRpcMessage::InvalidRequest, QStringLiteral("Invalid Request"),
                    QStringLiteral("Идентификатор запроса (id) должен быть строкой или числом"),
                    QJsonValue::Null, result, error, errorCode);
    }
    const QJsonValue params = request.value(QStringLiteral("params"));
    // Params may be absent, but an explicit null is refused. makeNotification() leaves null params
    // out, so messages built with it pass this check.
    if (!params.isUndefined() && !params.isObject() && !params.isArray()) {
        return fail(JsonRpcMessage::InvalidRequest, QStringLiteral("Invalid Request"),
                    QStringLiteral("Параметры (params) должны быть объектом или массивом"), replyId, result,
                    error, errorCode);
    }
    // The request is stored whole, including members that were not checked here.
    if (result)
        *result = request;
    if (error)
        error->clear();
    if (errorCode)
        *errorCode = JsonRpcMessage::NoError;
    return true;
}

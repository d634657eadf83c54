/*
 * Keeps the reply object whole and interprets it only when asked; storing it checks nothing. The
 * error code decides between success and failure, and the text getters all look at the same
 * "error" member, which may be an object, a bare string or absent. Until a reply is stored the
 * object is empty and so reads as an error.
 */
#include "jsonrpcresponce.h"

#include <QCoreApplication>

namespace {
const QString errorKey = QStringLiteral("error");
const QString resultKey = QStringLiteral("result");
} // namespace

JsonRpcResponce::JsonRpcResponce(const QUuid& requestId)
    : m_requestId(requestId)
{}

QUuid JsonRpcResponce::requestId(const QJsonObject& reply)
{
    return uuidFromJsonValue(reply.value(QStringLiteral("id")));
}

void JsonRpcResponce::setJsonData(const QJsonObject& reply)
{
    m_reply = reply;
}

int JsonRpcResponce::errorCode() const
{
    // A non-null "error" wins even when "result" is present as well.
    const QJsonValue error = m_reply.value(errorKey);
    if (error.isUndefined() || error.isNull()) {
        // Only the presence of the key counts, so {"result": null} is a success.
        return m_reply.contains(resultKey) ? int(NoError) : int(InternalError);
    }
    // A bare string becomes an empty object here and its code 0, which the next step turns into
    // ServerError.
    const int code = error.toObject().value(QStringLiteral("code")).toInt();
    // An error object without a usable code is still an error.
    return code != NoError ? code : int(ServerError);
}

QString JsonRpcResponce::errorMessage() const
{
    const QJsonValue error = m_reply.value(errorKey);
    if (error.isObject())
        return error.toObject().value(QStringLiteral("message")).toString();
    if (error.isString())
        return error.toString();
    if (errorCode() != NoError)
        return QStringLiteral("Malformed reply: neither result nor error");
    return QString();
}

QString JsonRpcResponce::errorDescription() const
{
    return m_reply.value(errorKey).toObject().value(QStringLiteral("description")).toString();
}

QJsonValue JsonRpcResponce::result() const
{
    return m_reply.value(resultKey);
}

QJsonObject JsonRpcResponce::resultObject() const
{
    // Any result that is not an object gives an empty one, whose fields all read as undefined.
    return m_reply.value(resultKey).toObject();
}

QString JsonRpcResponce::errorText() const
{
    if (errorCode() == NoError)
        return QString();
    const QString description = errorDescription();
    if (!description.isEmpty())
        return description;
    const QString message = errorMessage();
    // An error whose texts are missing or empty still refuses: the guard must see that something failed.
    return message.isEmpty() ? QCoreApplication::translate("JsonRpcResponce", "Неизвестная ошибка") : message;
}

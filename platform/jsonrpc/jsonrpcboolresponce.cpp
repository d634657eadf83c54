/*
 * Reduces a reply to yes or no, with everything unexpected counting as no.
 */
#include "jsonrpcboolresponce.h"

JsonRpcBoolResponce::JsonRpcBoolResponce(const QUuid& requestId)
    : JsonRpcResponce(requestId)
{}

bool JsonRpcBoolResponce::isOk() const
{
    if (isError())
        return false;
    const QJsonValue value = result();
    if (value.isBool())
        return value.toBool();
    // toObject() gives an empty object for other types, hence false.
    return value.toObject().value(QStringLiteral("is_ok")).toBool();
}

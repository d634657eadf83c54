/*
 * Reads the found person out of the result object on each call, without caching.
 */
#include "findclientresponce.h"

FindClientResponce::FindClientResponce(const QUuid& requestId)
    : JsonRpcResponce(requestId)
{}

bool FindClientResponce::isClientFinded() const
{
    // An error reply, like a missing flag, counts as not found.
    return !isError() && resultObject().value(QStringLiteral("is_client_finded")).toBool();
}

QUuid FindClientResponce::clientId() const
{
    // Null when the field is missing, is not a string or is not a valid UUID.
    return uuidFromJsonValue(resultObject().value(QStringLiteral("client_id")));
}

QString FindClientResponce::surname() const
{
    return resultObject().value(QStringLiteral("surname")).toString();
}

QString FindClientResponce::name() const
{
    return resultObject().value(QStringLiteral("name")).toString();
}

QString FindClientResponce::patromic() const
{
    return resultObject().value(QStringLiteral("patromic")).toString();
}

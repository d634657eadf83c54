/*
 * Reads the new session's id from the reply, giving a null id for an error reply.
 */
#include "registerclientsessionresponce.h"

RegisterClientSessionResponce::RegisterClientSessionResponce(const QUuid& requestId)
    : CheckClientRuleResponce(requestId)
{}

QUuid RegisterClientSessionResponce::sessionId() const
{
    if (isError())
        return QUuid();
    return uuidFromJsonValue(resultObject().value(QStringLiteral("session_id")));
}

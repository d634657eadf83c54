/*
 * Builds the call that closes one session, named by its id; a null id is sent as JSON null.
 */
#include "closeclientsessionrequest.h"

const QString CloseClientSessionRequest::methodName = QStringLiteral("close_client_session");

CloseClientSessionRequest::CloseClientSessionRequest()
{
    setMethod(methodName);
}

void CloseClientSessionRequest::setSessionId(const QUuid& sessionId)
{
    setParam(QStringLiteral("session_id"), variantToJsonValue(sessionId));
}

/*
 * Gives the session-opening request its method name.
 */
#include "registerclientsessionrequest.h"

const QString RegisterClientSessionRequest::methodName = QStringLiteral("register_client_session");

RegisterClientSessionRequest::RegisterClientSessionRequest()
{
    // Replaces any name the base constructor set.
    setMethod(methodName);
}

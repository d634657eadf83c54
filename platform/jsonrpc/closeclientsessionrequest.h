#pragma once

#include "jsonrpcrequest.h"

// "close_client_session": ends an operator session.
class CloseClientSessionRequest : public JsonRpcRequest
{
public:
    CloseClientSessionRequest();

    void setSessionId(const QUuid& sessionId);

    static const QString methodName;
};

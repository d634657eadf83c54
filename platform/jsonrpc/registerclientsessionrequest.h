#pragma once

#include "checkclientrulerequest.h"

// "register_client_session": find the person, check the right to work at the workstation service and open
// an operator session, all in one request.
class RegisterClientSessionRequest : public CheckClientRuleRequest
{
public:
    RegisterClientSessionRequest();

    static const QString methodName;
};

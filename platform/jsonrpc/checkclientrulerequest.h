#pragma once

#include "findclientrequest.h"

// "check_client_rule": may the person behind this identity work at the workstation service given.
class CheckClientRuleRequest : public FindClientRequest
{
public:
    CheckClientRuleRequest();

    void setArmServiceUuid(const QUuid& serviceId);
    void setPinCode(int pinCode);

    static const QString methodName;
};

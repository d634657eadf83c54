/*
 * Adds the service and PIN parameters to the identity parameters inherited from FindClientRequest.
 */
#include "checkclientrulerequest.h"

const QString CheckClientRuleRequest::methodName = QStringLiteral("check_client_rule");

CheckClientRuleRequest::CheckClientRuleRequest()
{
    // The base constructor has already set "find_client"; this replaces it.
    setMethod(methodName);
}

void CheckClientRuleRequest::setArmServiceUuid(const QUuid& serviceId)
{
    setParam(QStringLiteral("arm_service_id"), variantToJsonValue(serviceId));
}

void CheckClientRuleRequest::setPinCode(int pinCode)
{
    setParam(QStringLiteral("pin_code"), pinCode);
}

/*
 * Reads the permission and its explanation from the reply.
 */
#include "checkclientruleresponce.h"

CheckClientRuleResponce::CheckClientRuleResponce(const QUuid& requestId)
    : FindClientResponce(requestId)
{}

bool CheckClientRuleResponce::isHasRule() const
{
    // Permission is refused by default: an error reply or a missing or non-boolean field gives
    // false.
    return !isError() && resultObject().value(QStringLiteral("is_has_rule")).toBool();
}

QString CheckClientRuleResponce::ruleMessage() const
{
    if (isError())
        return errorText();
    return resultObject().value(QStringLiteral("rule_message")).toString();
}

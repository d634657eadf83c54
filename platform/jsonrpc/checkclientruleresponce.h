#pragma once

#include "findclientresponce.h"

// Reply to "check_client_rule": the fields of "find_client" plus "is_has_rule" and "rule_message".
class CheckClientRuleResponce : public FindClientResponce
{
public:
    explicit CheckClientRuleResponce(const QUuid& requestId);

    bool isHasRule() const;
    // The server's word on the right; for an error reply the error's text, so that a refusal caused by a
    // failure is never silent.
    QString ruleMessage() const;
};

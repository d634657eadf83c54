#pragma once

#include "checkclientruleresponce.h"

// Reply to "register_client_session": the fields of "check_client_rule" plus "session_id" (null when no
// session was opened).
class RegisterClientSessionResponce : public CheckClientRuleResponce
{
public:
    explicit RegisterClientSessionResponce(const QUuid& requestId);

    QUuid sessionId() const;
};

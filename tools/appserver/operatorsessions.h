#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QJsonObject>

class FingerprintMatcher;
class Store;

// Who is at the workstation: finds a client by card, fingerprint image or PIN, checks the client's right to
// work at a workstation service, and opens and closes operator sessions. A refusal is a result with
// "is_has_rule" false and a Russian "rule_message"; only a malformed request is an error.
//
// Methods: find_client, check_client_rule, register_client_session, close_client_session.
class OperatorSessions
{
public:
    OperatorSessions(Store* store, FingerprintMatcher* matcher);

    ApiResult findClient(const ApiCall& call);
    ApiResult checkClientRule(const ApiCall& call);
    ApiResult registerClientSession(const ApiCall& call);
    ApiResult closeClientSession(const ApiCall& call);

    // Identity types of the protocol.
    enum IdentityType
    {
        PinIdentity = 0,
        CardIdentity = 1,
        FingerIdentity = 2
    };

private:
    struct Identification
    {
        bool ok = false; // the request could be read
        ApiResult error;
        QJsonObject client; // empty when nobody was found
        bool cardActive = true;
        bool servicePin = false; // the PIN of the workstation service itself
        QString notFoundMessage;
    };
    struct Verdict
    {
        bool hasRule = false;
        QString message;
    };

    Identification identify(const ApiCall& call);
    Verdict judge(const ApiCall& call, const Identification& who);
    static QJsonObject clientPart(const Identification& who);

    Store* store_;
    FingerprintMatcher* matcher_;
};

#pragma once

#include "jsonrpcrequest.h"

#include <QByteArray>

// "find_client": who is the person behind this identity (PIN, card, fingerprint image...). The identity type
// and card type are the values of the installation's Varo::IdentityType and Varo::VaroCardType enumerations.
class FindClientRequest : public JsonRpcRequest
{
public:
    FindClientRequest();

    void setIdentityType(int identityType);
    // Sent as base64.
    void setIdentityData(const QByteArray& data);
    void setCardType(int cardType);
    void setCardUid(qint64 cardUid);

    static const QString methodName;
};

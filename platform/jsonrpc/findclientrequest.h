#pragma once

#include "jsonrpcrequest.h"
#include "varo.h"

#include <QByteArray>

// "find_client": who is the person behind this identity (PIN, card, fingerprint image...).
class FindClientRequest : public JsonRpcRequest
{
public:
    FindClientRequest();

    void setIdentityType(const Varo::IdentityType& identityType);
    // Sent as base64.
    void setIdentityData(const QByteArray& data);
    void setCardType(const Varo::VaroCardType& cardType);
    void setCardUid(qint64 cardUid);

    static const QString methodName;
};

/*
 * Each setter stores one named parameter in the request, and CheckClientRuleRequest inherits them
 * all.
 */
#include "findclientrequest.h"

const QString FindClientRequest::methodName = QStringLiteral("find_client");

FindClientRequest::FindClientRequest()
{
    setMethod(methodName);
}

void FindClientRequest::setIdentityType(const Varo::IdentityType& identityType)
{
    setParam(QStringLiteral("identity_type"), int(identityType));
}

void FindClientRequest::setIdentityData(const QByteArray& data)
{
    setParam(QStringLiteral("identity_data"), variantToJsonValue(data));
}

void FindClientRequest::setCardType(const Varo::VaroCardType& cardType)
{
    setParam(QStringLiteral("card_type"), int(cardType));
}

void FindClientRequest::setCardUid(qint64 cardUid)
{
    // Converted through variantToJsonValue() because a uid beyond 2^53 would lose digits as a JSON
    // number; such a uid is sent as decimal text.
    setParam(QStringLiteral("card_uid"), variantToJsonValue(cardUid));
}

#include "findclientrequest.h"

const QString FindClientRequest::methodName = QStringLiteral("find_client");

FindClientRequest::FindClientRequest()
{
    setMethod(methodName);
}

void FindClientRequest::setIdentityType(int identityType)
{
    setParam(QStringLiteral("identity_type"), identityType);
}

void FindClientRequest::setIdentityData(const QByteArray& data)
{
    setParam(QStringLiteral("identity_data"), variantToJsonValue(data));
}

void FindClientRequest::setCardType(int cardType)
{
    setParam(QStringLiteral("card_type"), cardType);
}

void FindClientRequest::setCardUid(qint64 cardUid)
{
    setParam(QStringLiteral("card_uid"), variantToJsonValue(cardUid));
}

#pragma once

#include "jsonrpcresponce.h"

// Reply to "find_client": result {"is_client_finded", "client_id", "surname", "name", "patromic"}.
class FindClientResponce : public JsonRpcResponce
{
public:
    explicit FindClientResponce(const QUuid& requestId);

    bool isClientFinded() const;
    QUuid clientId() const;
    QString surname() const;
    QString name() const;
    QString patromic() const;
};

#pragma once

#include "jsonrpcresponce.h"

// A reply whose result is a yes/no: either the bare value true or an object with "is_ok": true.
class JsonRpcBoolResponce : public JsonRpcResponce
{
public:
    explicit JsonRpcBoolResponce(const QUuid& requestId);

    bool isOk() const;
};

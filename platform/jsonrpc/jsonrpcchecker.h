#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Validates the bytes of an incoming JSON-RPC 2.0 request (a single object; batches are not served).
class JsonRpcChecker
{
public:
    // True for a well-formed request, which is then stored in *result. Otherwise *result receives the
    // complete error reply to send back (-32700 for bytes that are not JSON, -32600 for JSON that is no
    // request; the id of the request when it could be read, else null), *error its message and *errorCode its
    // code. Every pointer may be null.
    static bool checkJsonRpcRequest(const QByteArray& data, QJsonObject* result, QString* error,
                                    int* errorCode = nullptr);
};

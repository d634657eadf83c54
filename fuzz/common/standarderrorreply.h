#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The error replies of the JSON-RPC side, as the protocol writes them and nothing else:
// {"jsonrpc": "2.0", "error": {"code": <int>, "message": "<text>"[, "description": "<text>"]}, "id": <id>},
// the code one of the standard ones (-32700, -32600, -32601, -32602, -32603) or the application's -32000,
// the message never empty, a description (when there is one) never empty, the id a text, a number or null.
class StandardErrorReply
{
public:
    // Empty when reply is such a reply, else what is wrong with it.
    static QString problem(const QJsonObject& reply);
    // Empty when reply is such a reply with this code, message and id (and a description starting with
    // descriptionStart, when that is given).
    static QString mismatch(const QJsonObject& reply, int code, const QString& message, const QJsonValue& id,
                            const QString& descriptionStart = QString());

    static int code(const QJsonObject& reply);
    static QString message(const QJsonObject& reply);
    static QString description(const QJsonObject& reply);
};

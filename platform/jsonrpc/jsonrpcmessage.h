#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <QVariant>

// Common ground of JSON-RPC 2.0 requests and replies: the protocol's standard codes and the conversions that
// every message shares, so that ids, dates and error replies are written the same way everywhere.
class JsonRpcMessage
{
public:
    enum ErrorCode
    {
        NoError = 0,
        ParseError = -32700,
        InvalidRequest = -32600,
        MethodNotFound = -32601,
        InvalidParams = -32602,
        InternalError = -32603,
        // Application errors: the server's own refusals and failures reported by this side (no connection,
        // no answer in time).
        ServerError = -32000
    };

    JsonRpcMessage() = default;
    virtual ~JsonRpcMessage() = default;

    virtual QJsonObject jsonData() const = 0;

    // QUuid as text without braces, QDate "yyyy-MM-dd", QTime "HH:mm:ss", QDateTime ISO 8601 with its offset,
    // integers as numbers (beyond the 2^53 that a JSON number holds exactly: decimal text), QByteArray as
    // base64; an invalid or null value of these types gives JSON null.
    static QJsonValue variantToJsonValue(const QVariant& value);

    static QString uuidToString(const QUuid& id);
    // Accepts the id with or without braces; anything else gives a null id.
    static QUuid uuidFromJsonValue(const QJsonValue& value);

    static QJsonObject makeErrorResponce(int code, const QString& message, const QString& description,
                                         const QJsonValue& id);
    static QJsonObject makeResultResponce(const QJsonValue& result, const QJsonValue& id);
    // A JSON-RPC notification: a request without id, which is never answered.
    static QJsonObject makeNotification(const QString& method, const QJsonValue& params);

    static const QString protocolVersion;
};

#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "jsonrpcmessage.h"

// What a handler answers: a JSON-RPC result, a JSON-RPC error (code, short technical message and the
// Russian "description" meant for the guard) or, for files such as photos, raw bytes. The transports turn it
// into a reply; the HTTP status is chosen here so that both transports agree on the meaning of an error.
class ApiResult
{
public:
    static ApiResult success(const QJsonValue& result);
    // `code` is one of JsonRpcMessage::ErrorCode.
    static ApiResult failure(int code, const QString& message, const QString& description);
    static ApiResult file(const QByteArray& body, const QByteArray& contentType);

    bool isError() const { return isError_; }
    bool isFile() const { return !contentType_.isEmpty(); }
    int errorCode() const { return code_; }
    QString errorMessage() const { return message_; }
    QString errorDescription() const { return description_; }
    QJsonValue result() const { return result_; }
    QByteArray body() const { return body_; }
    QByteArray contentType() const { return contentType_; }

    // HTTP status that goes with the reply: 200 for results and application errors (the call was understood,
    // the answer is "no"), 400/404/500 for protocol and server faults.
    int httpStatus() const;

    // The complete JSON-RPC reply object for the request with `id`.
    QJsonObject toReply(const QJsonValue& id) const;

private:
    bool isError_ = false;
    int code_ = 0;
    QString message_;
    QString description_;
    QJsonValue result_;
    QByteArray body_;
    QByteArray contentType_;
};

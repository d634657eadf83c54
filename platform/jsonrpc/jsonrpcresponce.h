#pragma once

#include "jsonrpcmessage.h"

// A reply to one request, read from the whole reply object. A reply that holds neither "result" nor "error"
// counts as an error, so that a broken reply never passes for a success.
class JsonRpcResponce : public JsonRpcMessage
{
public:
    explicit JsonRpcResponce(const QUuid& requestId);

    QUuid requestId() const { return m_requestId; }
    static QUuid requestId(const QJsonObject& reply);

    void setJsonData(const QJsonObject& reply);
    QJsonObject jsonData() const override { return m_reply; }

    // 0 when the reply is a result.
    int errorCode() const;
    QString errorMessage() const;
    QString errorDescription() const;
    bool isError() const { return errorCode() != NoError; }

    QJsonValue result() const;

protected:
    QJsonObject resultObject() const;
    // The error text meant for a person: the description, else the message, else "Неизвестная ошибка".
    QString errorText() const;

private:
    QUuid m_requestId;
    QJsonObject m_reply;
};

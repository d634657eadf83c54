#pragma once

#include "jsonrpcmessage.h"

#include <QUrl>

// One JSON-RPC request. A request made with the default constructor gets a fresh id so that its reply can
// always be told apart; a null id (set on purpose) makes the message a notification, which is never answered.
class JsonRpcRequest : public JsonRpcMessage
{
public:
    JsonRpcRequest();
    JsonRpcRequest(const QString& method, const QUuid& id);

    QString method() const { return m_method; }
    void setMethod(const QString& method);

    QUuid requestId() const { return m_requestId; }
    void setRequestId(const QUuid& id);

    QJsonValue params() const { return m_params; }
    void setParams(const QJsonValue& params);

    QJsonObject jsonData() const override;

    // Base of the application server's HTTP API (scheme, host and port; callers set the path).
    static QUrl globalApplicationServiceHttpUrl();
    // Overrides the address from the local settings; an empty URL goes back to the settings.
    static void setGlobalApplicationServiceHttpUrl(const QUrl& url);

protected:
    // Sets one member of an object-valued params.
    void setParam(const QString& key, const QJsonValue& value);

private:
    QString m_method;
    QUuid m_requestId;
    QJsonValue m_params;
};

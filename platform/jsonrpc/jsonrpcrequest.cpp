/*
 * Collects a method, an id and parameters, and jsonData() assembles them into a message. The
 * service address is shared by all requests and guarded by a mutex.
 */
#include "jsonrpcrequest.h"

#include "applicationserversettings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex httpUrlMutex;
QUrl httpUrlOverride;
} // namespace

JsonRpcRequest::JsonRpcRequest()
    : m_requestId(QUuid::createUuid())
{}

JsonRpcRequest::JsonRpcRequest(const QString& method, const QUuid& id)
    : m_method(method)
    , m_requestId(id)
{}

void JsonRpcRequest::setMethod(const QString& method)
{
    m_method = method;
}

void JsonRpcRequest::setRequestId(const QUuid& id)
{
    m_requestId = id;
}

void JsonRpcRequest::setParams(const QJsonValue& params)
{
    m_params = params;
}

void JsonRpcRequest::setParam(const QString& key, const QJsonValue& value)
{
    // The object is copied, changed and stored back. Params that are not an object, such as an
    // array, are replaced.
    QJsonObject object = m_params.toObject();
    object.insert(key, value);
    m_params = object;
}

QJsonObject JsonRpcRequest::jsonData() const
{
    QJsonObject message = makeNotification(m_method, m_params);
    // With a null id the message stays a notification.
    if (!m_requestId.isNull())
        message.insert(QStringLiteral("id"), uuidToString(m_requestId));
    return message;
}

QUrl JsonRpcRequest::globalApplicationServiceHttpUrl()
{
    {
        QMutexLocker locker(&httpUrlMutex);
        // An empty override means the configured address, which is read after the lock is
        // released.
        if (!httpUrlOverride.isEmpty())
            return httpUrlOverride;
    }
    return ApplicationServerSettings::httpUrl();
}

void JsonRpcRequest::setGlobalApplicationServiceHttpUrl(const QUrl& url)
{
    QMutexLocker locker(&httpUrlMutex);
    httpUrlOverride = url;
}

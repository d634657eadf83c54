/*
 * Passes requests and subscriptions from the callers' threads to a VaroWebSocketClient that exists
 * only while run() does. m_mutex guards the client pointer, the address and the name list. Calls
 * are queued to the client with the mutex held, and run() clears the pointer under the same mutex,
 * so no call is posted to a client that is gone. The client's signals are passed on as this
 * object's own, and a request given without a link is answered here. QThread::start() opens the
 * link and stop() ends it.
 */
#include "varowebsocketconnection.h"

#include "applicationserversettings.h"
#include "jsonrpcmessage.h"
#include "varowebsocketclient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>

namespace {
void stopGlobalConnection()
{
    // Runs while the application object is being destroyed: the thread must not outlive it.
    VaroWebSocketConnection::globalInstance()->stop();
}
} // namespace

VaroWebSocketConnection* VaroWebSocketConnection::globalInstance()
{
    static VaroWebSocketConnection* instance = [] {
        static VaroWebSocketConnection connection;
        // Registered once, when the instance is first asked for. Qt runs the routine from the
        // application object's destructor, while the static connection itself lives until the
        // process exits.
        qAddPostRoutine(stopGlobalConnection);
        return &connection;
    }();
    return instance;
}

VaroWebSocketConnection::VaroWebSocketConnection(QObject* parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("VaroWebSocketConnection"));
}

VaroWebSocketConnection::~VaroWebSocketConnection()
{
    stop();
}

QUrl VaroWebSocketConnection::url() const
{
    {
        QMutexLocker locker(&m_mutex);
        if (!m_url.isEmpty())
            return m_url;
    }
    // Read outside the lock, so a settings lookup does not hold up senders.
    return ApplicationServerSettings::websocketUrl();
}

void VaroWebSocketConnection::setUrl(const QUrl& url)
{
    QMutexLocker locker(&m_mutex);
    m_url = url;
}

void VaroWebSocketConnection::setHeartbeat(int intervalMs, int timeoutMs)
{
    m_heartbeatInterval = intervalMs;
    m_heartbeatTimeout = timeoutMs;
}

void VaroWebSocketConnection::stop()
{
    if (!isRunning())
        return;
    {
        // The server is told with a close frame that the workstation leaves, rather than finding a dropped
        // link.
        QMutexLocker locker(&m_mutex);
        // A null client means that run() has not published it yet or has already taken it back;
        // then only the loop can be told to end.
        if (m_client) {
            VaroWebSocketClient* client = m_client;
            QMetaObject::invokeMethod(
                client, [client] { client->closeLink(); }, Qt::QueuedConnection);
        } else {
            quit();
        }
    }
    // The mutex must be free by now: run() needs it to clear m_client, and the wait would
    // otherwise last its full 5000 ms.
    if (!wait(5000))
        qWarning() << "The application server connection thread did not end within 5 s";
}

void VaroWebSocketConnection::sendJsonRequest(const QJsonObject& request)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_client && m_connected) {
            VaroWebSocketClient* client = m_client;
            QMetaObject::invokeMethod(
                client, [client, request] { client->sendJsonRequest(request); }, Qt::QueuedConnection);
            return;
        }
    }
    respondLocally(request, tr("Нет связи с сервером приложений"));
}

void VaroWebSocketConnection::subscribeNotification(const QStringList& names)
{
    QMutexLocker locker(&m_mutex);
    QStringList added;
    for (const QString& name : names) {
        // With "a" already known, the names "a", "b", "b" and "" add only "b". Without a link the
        // names are just kept, and onConnected() sends the whole list.
        if (!name.isEmpty() && !m_notifications.contains(name) && !added.contains(name))
            added.append(name);
    }
    if (added.isEmpty())
        return;
    m_notifications.append(added);
    if (m_client && m_connected) {
        VaroWebSocketClient* client = m_client;
        QMetaObject::invokeMethod(
            client, [client, added] { client->sendSubscription(added); }, Qt::QueuedConnection);
    }
}

QStringList VaroWebSocketConnection::subscribedNotifications() const
{
    QMutexLocker locker(&m_mutex);
    return m_notifications;
}

void VaroWebSocketConnection::run()
{
    VaroWebSocketClient client(this);
    // Direct, because this QThread object belongs to the thread that created it: an automatic
    // connection would queue the signals there instead of emitting them in this thread.
    connect(&client, &VaroWebSocketClient::socketConnected, this, &VaroWebSocketConnection::socketConnected,
            Qt::DirectConnection);
    connect(&client, &VaroWebSocketClient::socketDisconnected, this,
            &VaroWebSocketConnection::socketDisconnected, Qt::DirectConnection);
    connect(&client, &VaroWebSocketClient::reconnected, this, &VaroWebSocketConnection::reconnected,
            Qt::DirectConnection);
    connect(&client, &VaroWebSocketClient::serverError, this, &VaroWebSocketConnection::serverError,
            Qt::DirectConnection);
    connect(&client, &VaroWebSocketClient::serverResponce, this, &VaroWebSocketConnection::serverResponce,
            Qt::DirectConnection);
    connect(&client, &VaroWebSocketClient::notification, this, &VaroWebSocketConnection::notification,
            Qt::DirectConnection);
    {
        QMutexLocker locker(&m_mutex);
        m_client = &client;
    }
    client.start();
    exec();
    {
        QMutexLocker locker(&m_mutex);
        // The order of these last steps counts. With the pointer gone no further call can be
        // queued; shutdown() then fails the requests already sent; the queued ones, delivered
        // last, find no link and get the no-connection reply. Destroying the client without that
        // delivery would drop them unanswered.
        m_client = nullptr;
        m_connected = false;
    }
    client.shutdown();
    // Requests handed over just before the end still get their error reply.
    QCoreApplication::sendPostedEvents(&client);
}

// isUnanswered() and isNotSentReply() compare these texts literally, so they must not be
// translated; the translated wording travels in the description.
const QString VaroWebSocketConnection::noConnectionMessage = QStringLiteral("No connection");
const QString VaroWebSocketConnection::timeoutMessage = QStringLiteral("Timeout");
const QString VaroWebSocketConnection::connectionLostMessage = QStringLiteral("Connection lost");

bool VaroWebSocketConnection::isUnanswered(const QJsonObject& reply)
{
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    // A reply without an error object reads as code 0 and ends here.
    if (error.value(QStringLiteral("code")).toInt() != JsonRpcMessage::ServerError)
        return false;
    const QString message = error.value(QStringLiteral("message")).toString();
    return message == timeoutMessage || message == connectionLostMessage;
}

bool VaroWebSocketConnection::isNotSentReply(const QJsonObject& reply)
{
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    return error.value(QStringLiteral("code")).toInt() == JsonRpcMessage::ServerError &&
           error.value(QStringLiteral("message")).toString() == noConnectionMessage;
}

void VaroWebSocketConnection::respondLocally(const QJsonObject& request, const QString& description)
{
    const QJsonValue id = request.value(QStringLiteral("id"));
    if (id.isUndefined() || id.isNull())
        return;
    const QUuid requestId = JsonRpcMessage::uuidFromJsonValue(id);
    const QJsonObject reply =
        JsonRpcMessage::makeErrorResponce(JsonRpcMessage::ServerError, noConnectionMessage, description, id);
    qWarning() << "Request" << request.value(QStringLiteral("method")).toString()
               << "not sent: no connection to the application server";
    // Delivered later, never from inside the caller's own send.
    QMetaObject::invokeMethod(
        this, [this, requestId, reply] { emit serverResponce(requestId, reply); }, Qt::QueuedConnection);
}

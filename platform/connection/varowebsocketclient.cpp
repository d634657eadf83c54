/*
 * Runs the link on one thread, driven by socket signals and two single-shot timers. An attempt
 * goes from open() to onConnected() or onError(); a lost link ends in linkDown(), which fails the
 * waiting requests, and in scheduleReconnect() unless the client is closing or stopping. Text and
 * binary frames meet in processMessage(), which tells pushes from replies and matches replies by
 * UUID. A request is entered in m_pendingRequests when sent, and its id moves to m_answeredLocally
 * if it is answered here instead of by the server.
 */
#include "varowebsocketclient.h"

#include "applicationserversettings.h"
#include "jsonrpcmessage.h"
#include "logtext.h"
#include "varowebsocketconnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>

namespace {
constexpr int firstReconnectDelay = 250;
constexpr int maxReconnectDelay = 5000;
// Shortest wait the housekeeping timer is given, and its fixed pace while the link is down or a
// request is waiting.
constexpr int housekeepingInterval = 100;
constexpr int maxAnsweredLocally = 1000;
// How long a closing link waits for the server to answer its close frame.
constexpr int closeTimeout = 1000;

// A URL as it may appear in a log: no user name, password or query.
QString loggableUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
} // namespace

// The client is built inside VaroWebSocketConnection::run(), so the socket and timers, being its
// children, belong to the connection's thread and their signals reach these slots directly.
VaroWebSocketClient::VaroWebSocketClient(VaroWebSocketConnection* connection)
    : m_connection(connection)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
    , m_reconnectTimer(new QTimer(this))
    , m_housekeepingTimer(new QTimer(this))
    , m_reconnectDelay(firstReconnectDelay)
{
    m_reconnectTimer->setSingleShot(true);
    // Each housekeeping run arms the next one for when something is due, so an idle link wakes the thread
    // only for its heartbeat.
    m_housekeepingTimer->setSingleShot(true);
    m_housekeepingTimer->setInterval(housekeepingInterval);
    connect(m_reconnectTimer, &QTimer::timeout, this, &VaroWebSocketClient::onReconnect);
    connect(m_housekeepingTimer, &QTimer::timeout, this, &VaroWebSocketClient::onHousekeeping);
    connect(m_socket, &QWebSocket::connected, this, &VaroWebSocketClient::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &VaroWebSocketClient::onDisconnected);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &VaroWebSocketClient::onError);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &VaroWebSocketClient::onMessageReceived);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            &VaroWebSocketClient::onBinaryMessageReceived);
    connect(m_socket, &QWebSocket::pong, this, &VaroWebSocketClient::onPong);
}

VaroWebSocketClient::~VaroWebSocketClient()
{
    shutdown();
}

void VaroWebSocketClient::start()
{
    m_stopping = false;
    m_housekeepingTimer->start();
    open();
}

void VaroWebSocketClient::shutdown()
{
    if (m_stopping)
        return;
    // Set before abort(), whose disconnected signal may arrive at once and would otherwise plan a
    // reconnect.
    m_stopping = true;
    m_reconnectTimer->stop();
    m_housekeepingTimer->stop();
    m_socket->abort();
    linkDown();
}

void VaroWebSocketClient::closeLink()
{
    if (m_stopping || m_closing)
        return;
    // From here on onDisconnected() ends the thread loop instead of planning a reconnect.
    m_closing = true;
    m_reconnectTimer->stop();
    m_housekeepingTimer->stop();
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_connection->quit();
        return;
    }
    // Armed before close(), so the loop ends after 1000 ms even if the server never answers; if it
    // answers in time, onDisconnected() quits first. The bound has to stay below the 5000 ms that
    // stop() waits for the thread.
    QTimer::singleShot(closeTimeout, this, [this] { m_connection->quit(); });
    m_socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("workstation closing"));
}

void VaroWebSocketClient::open()
{
    const QUrl url = m_connection->url();
    if (!url.isValid() || url.isEmpty()) {
        reportError(tr("Неверный адрес сервера приложений: %1").arg(url.toString()));
        scheduleReconnect();
        return;
    }
    // Lets onHousekeeping() time an attempt that hangs without raising an error.
    m_connectingSince.start();
    // The installation's certificate authority, read again at each attempt so a mended file needs no restart.
    m_socket->setSslConfiguration(ApplicationServerSettings::sslConfiguration());
    m_socket->open(url);
}

void VaroWebSocketClient::onReconnect()
{
    if (m_stopping || m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    open();
}

void VaroWebSocketClient::scheduleReconnect()
{
    // One loss may arrive through both onError() and onDisconnected(); the running timer turns the
    // second call away and keeps the delay from doubling twice.
    if (m_stopping || m_closing || m_reconnectTimer->isActive())
        return;
    m_reconnectTimer->start(m_reconnectDelay);
    // The delays run 250, 500, 1000, 2000, 4000 and then 5000 ms, as 8000 is cut to the maximum;
    // onConnected() puts them back to 250.
    m_reconnectDelay = qMin(m_reconnectDelay * 2, maxReconnectDelay);
}

void VaroWebSocketClient::onConnected()
{
    m_reconnectDelay = firstReconnectDelay;
    m_connected = true;
    m_lastErrorText.clear();
    // Without a fresh start the silence would be counted from the previous link, and the next
    // housekeeping run could drop the new one.
    m_lastHeardFrom.start();
    m_lastPingSent.start();
    QStringList names;
    {
        // Together with subscribeNotification(): a name added now is either in this list or sent by itself.
        QMutexLocker locker(&m_connection->m_mutex);
        m_connection->setConnected(true);
        names = m_connection->m_notifications;
    }
    qInfo() << "Connected to the application server" << loggableUrl(m_socket->requestUrl());
    // Requests from other threads are queued to this one and run after this slot, so the server
    // gets the subscription ahead of any request on the new link.
    sendSubscription(names);
    const bool isReconnect = m_connection->m_wasConnected.exchange(true);
    emit socketConnected();
    if (isReconnect)
        emit reconnected();
}

void VaroWebSocketClient::onDisconnected()
{
    linkDown();
    if (m_closing) {
        m_connection->quit();
        return;
    }
    scheduleReconnect();
}

void VaroWebSocketClient::linkDown()
{
    // Several paths may report the same loss; only the first one after a connection passes, so
    // socketDisconnected() is emitted once per link.
    if (!m_connected)
        return;
    m_connected = false;
    // Cleared before the error replies go out, so a receiver that sends again while handling one
    // gets the no-connection reply rather than a send queued for the dead link.
    m_connection->setConnected(false);
    if (m_closing)
        qInfo() << "Connection to the application server closed" << loggableUrl(m_socket->requestUrl());
    else
        qWarning() << "Connection to the application server lost" << loggableUrl(m_socket->requestUrl());
    failPendingRequests(tr("Связь с сервером приложений прервана, ответ не получен"));
    emit socketDisconnected();
}

void VaroWebSocketClient::onError(QAbstractSocket::SocketError)
{
    reportError(tr("Ошибка связи с сервером приложений: %1").arg(m_socket->errorString()));
    // An error alone does not mean the link is gone; an unconnected socket does. A failed attempt
    // comes this way too, and then linkDown() has nothing to do.
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        linkDown();
        scheduleReconnect();
    }
}

void VaroWebSocketClient::reportError(const QString& text)
{
    // A server that stays away fails every attempt the same way: say it once until the next connection.
    if (text == m_lastErrorText)
        return;
    m_lastErrorText = text;
    qWarning().noquote() << text;
    emit serverError(text);
}

void VaroWebSocketClient::onPong(quint64, const QByteArray&)
{
    m_lastHeardFrom.restart();
}

void VaroWebSocketClient::onHousekeeping()
{
    const int heartbeatTimeout = m_connection->heartbeatTimeout();
    const QAbstractSocket::SocketState state = m_socket->state();
    // An attempt gets the heartbeat time-out but at least 5000 ms, so 6000 with the defaults.
    // Without this check a hanging attempt would block reconnecting, which is planned only after a
    // failure or loss.
    if (state != QAbstractSocket::ConnectedState && state != QAbstractSocket::UnconnectedState &&
        m_connectingSince.isValid() &&
        m_connectingSince.elapsed() > qMax(heartbeatTimeout, maxReconnectDelay)) {
        reportError(tr("Сервер приложений не отвечает на подключение"));
        m_socket->abort();
        linkDown();
        scheduleReconnect();
    }
    if (m_connected) {
        // Messages restart this clock as well as pongs, so a busy server is not dropped over a
        // missing pong. With the defaults of 2000 and 6000 ms about three pings go unanswered
        // before the link is given up.
        if (m_lastHeardFrom.elapsed() > heartbeatTimeout) {
            reportError(tr("Сервер приложений не отвечает"));
            m_socket->abort();
            linkDown();
            scheduleReconnect();
        } else if (m_lastPingSent.elapsed() >= m_connection->heartbeatInterval()) {
            m_lastPingSent.restart();
            m_socket->ping();
        }
    }
    const int requestTimeout = m_connection->requestTimeout();
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end();) {
        if (it.value().elapsed() > requestTimeout) {
            const QUuid requestId = it.key();
            // erase() hands back the next position, and the entry is gone before its error reply
            // is emitted.
            it = m_pendingRequests.erase(it);
            answerLocally(requestId, JsonRpcMessage::uuidToString(requestId),
                          VaroWebSocketConnection::timeoutMessage,
                          tr("Сервер приложений не ответил вовремя"));
        } else {
            ++it;
        }
    }
    scheduleHousekeeping();
}

void VaroWebSocketClient::scheduleHousekeeping()
{
    if (m_stopping || m_closing)
        return;
    qint64 waitMs = housekeepingInterval;
    // Connected with no request waiting: the next ping, or the moment the server counts as silent.
    if (m_connected && m_pendingRequests.isEmpty() && m_lastPingSent.isValid() && m_lastHeardFrom.isValid()) {
        const qint64 untilPing = m_connection->heartbeatInterval() - m_lastPingSent.elapsed();
        // The extra 1 matches the > in onHousekeeping(), which at exactly 6000 ms of silence still
        // takes the link as alive. With the defaults, right after a ping and a message the two
        // waits are 2000 and 6001 ms, so the timer gets 2000. The lower bound below keeps an
        // overdue ping from giving a zero or negative wait.
        const qint64 untilSilent = m_connection->heartbeatTimeout() - m_lastHeardFrom.elapsed() + 1;
        waitMs = qBound(qint64(housekeepingInterval), qMin(untilPing, untilSilent), qint64(60000));
    }
    m_housekeepingTimer->start(int(waitMs));
}

void VaroWebSocketClient::sendJsonRequest(const QJsonObject& request)
{
    const QJsonValue id = request.value(QStringLiteral("id"));
    const bool expectsReply = !id.isUndefined() && !id.isNull();
    const QUuid requestId = JsonRpcMessage::uuidFromJsonValue(id);
    // Checked again although the connection already did so: the link can drop between the queueing
    // and this call.
    if (!m_connected) {
        if (expectsReply) {
            answerLocally(requestId, id, VaroWebSocketConnection::noConnectionMessage,
                          tr("Нет связи с сервером приложений"));
        }
        return;
    }
    // Only a request with a non-null UUID is tracked. Its clock starts here, so time spent in the
    // thread's event queue does not count towards the time-out.
    if (expectsReply && !requestId.isNull()) {
        QElapsedTimer sent;
        sent.start();
        m_pendingRequests.insert(requestId, sent);
        // A request's time-out is watched at the housekeeping pace.
        if (!m_stopping && !m_closing &&
            (!m_housekeepingTimer->isActive() || m_housekeepingTimer->remainingTime() > housekeepingInterval))
            m_housekeepingTimer->start(housekeepingInterval);
    }
    sendText(request);
}

void VaroWebSocketClient::sendSubscription(const QStringList& names)
{
    if (!m_connected || names.isEmpty())
        return;
    sendText(JsonRpcMessage::makeNotification(
        QStringLiteral("subscribe_notification"),
        QJsonObject{{QStringLiteral("names"), QJsonArray::fromStringList(names)}}));
}

void VaroWebSocketClient::sendText(const QJsonObject& message)
{
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void VaroWebSocketClient::onMessageReceived(const QString& message)
{
    processMessage(message.toUtf8());
}

void VaroWebSocketClient::onBinaryMessageReceived(const QByteArray& message)
{
    processMessage(message);
}

void VaroWebSocketClient::processMessage(const QByteArray& message)
{
    // Any traffic shows that the server is alive, even a message dropped further down.
    m_lastHeardFrom.restart();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(message, &parseError);
    if (!document.isObject()) {
        if (m_malformedLog.allow())
            qWarning() << "Dropped a message of the application server that is no JSON object:"
                       << parseError.errorString() << "at" << parseError.offset;
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue method = object.value(QStringLiteral("method"));
    // A string method marks a push. Two shapes end in the same signal: method "notification" with
    // the name "x" and its data inside params, and method "x" with the data directly as params.
    if (method.isString()) {
        const QJsonValue params = object.value(QStringLiteral("params"));
        if (method.toString() == QStringLiteral("notification")) {
            const QJsonObject paramsObject = params.toObject();
            const QString name = paramsObject.value(QStringLiteral("name")).toString();
            if (name.isEmpty()) {
                if (m_malformedLog.allow())
                    qWarning() << "Dropped a notification without name";
                return;
            }
            emit notification(name, paramsObject.value(QStringLiteral("data")).toObject());
        } else {
            emit notification(method.toString(), params.toObject());
        }
        return;
    }
    if (!object.contains(QStringLiteral("result")) && !object.contains(QStringLiteral("error"))) {
        if (m_malformedLog.allow())
            qWarning()
                << "Dropped a message of the application server that is neither reply nor notification";
        return;
    }
    const QUuid requestId = JsonRpcMessage::uuidFromJsonValue(object.value(QStringLiteral("id")));
    if (requestId.isNull()) {
        // The server could not even read the id of a request: nobody waits for this one by id.
        const QJsonObject error = object.value(QStringLiteral("error")).toObject();
        const QString description = error.value(QStringLiteral("description")).toString();
        const QString text =
            description.isEmpty() ? error.value(QStringLiteral("message")).toString() : description;
        if (m_malformedLog.allow())
            qWarning().noquote() << "Application server error without request id:"
                                 << LogText::maskedCards(text);
        // Emitted directly and not through reportError(), so repeats are passed on and
        // m_lastErrorText stays as it is; only the log line is throttled.
        emit serverError(text.isEmpty() ? tr("Ошибка сервера приложений") : text);
        return;
    }
    // remove() is true once for an id that was answered here, so the late reply is stopped and its
    // entry freed in one step.
    if (m_answeredLocally.remove(requestId)) {
        qWarning() << "Dropped a late reply to request" << requestId;
        return;
    }
    m_pendingRequests.remove(requestId);
    emit serverResponce(requestId, object);
}

void VaroWebSocketClient::failPendingRequests(const QString& description)
{
    // The ids are copied and the hash emptied first, so no error reply is emitted while the hash
    // is being walked.
    const QList<QUuid> ids = m_pendingRequests.keys();
    m_pendingRequests.clear();
    for (const QUuid& requestId : ids) {
        answerLocally(requestId, JsonRpcMessage::uuidToString(requestId),
                      VaroWebSocketConnection::connectionLostMessage, description);
    }
}

void VaroWebSocketClient::answerLocally(const QUuid& requestId, const QJsonValue& id, const QString& message,
                                        const QString& description)
{
    if (!requestId.isNull()) {
        // A QSet keeps no order of age, so at 1000 ids it is emptied as a whole before the new one
        // goes in.
        if (m_answeredLocally.size() >= maxAnsweredLocally)
            m_answeredLocally.clear();
        m_answeredLocally.insert(requestId);
    }
    emit serverResponce(
        requestId, JsonRpcMessage::makeErrorResponce(JsonRpcMessage::ServerError, message, description, id));
}

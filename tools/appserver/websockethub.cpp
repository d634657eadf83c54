/*
 * Accepts WebSocket clients, runs the JSON-RPC call in each message and pushes notifications to
 * subscribers. Text and binary messages both end in handleMessage, which checks the request, picks
 * subscribe or a handler from methods_, and passes the outcome to reply. There the fault switch
 * decides in which form, if at all, the answer leaves. clients_ is the shared state:
 * onNewConnection adds an entry, subscribe edits its names, notify reads them, and onDisconnected
 * removes it. Methods have to be added before a client calls them, or the call is answered with
 * Method Not Found.
 */
#include "websockethub.h"

#include "faultswitch.h"
#include "jsonrpcchecker.h"
#include "jsonrpcmessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {
// handleMessage compares these two names before it looks in methods_, so a handler added under
// either name would not be reached.
const QString subscribeMethod = QStringLiteral("subscribe_notification");
const QString unsubscribeMethod = QStringLiteral("unsubscribe_notification");

// Request ids are logged shortened: enough to follow a request, not a session secret.
QString shortId(const QJsonValue& id)
{
    if (id.isNull() || id.isUndefined())
        return QStringLiteral("-");
    // A string id "3f2a91c07d" is logged as "3f2a91c0", and the number 42 as "42".
    const QString text = id.isString() ? id.toString() : QString::number(id.toDouble());
    return text.left(8);
}
} // namespace

// The hub keeps `faults` without owning it and uses it untested in reply and notify, so it must be
// non-null and outlive the hub's traffic.
WebSocketHub::WebSocketHub(FaultSwitch* faults, QObject* parent)
    : QObject(parent)
    , faults_(faults)
    , server_(new QWebSocketServer(QStringLiteral("appserver"), QWebSocketServer::NonSecureMode, this))
{
    connect(server_, &QWebSocketServer::newConnection, this, &WebSocketHub::onNewConnection);
}

WebSocketHub::~WebSocketHub()
{
    server_->close();
}

// Returns false when the address or port can't be bound. With port 0 the system picks a free port,
// which port() then reports.
bool WebSocketHub::start(const QHostAddress& address, quint16 port)
{
    return server_->listen(address, port);
}

quint16 WebSocketHub::port() const
{
    return server_->serverPort();
}

// A second handler under the same name replaces the first. The handler runs synchronously inside
// handleMessage, so a slow one holds up the other clients on this thread.
void WebSocketHub::addMethod(const QString& name, Handler handler)
{
    methods_.insert(name, std::move(handler));
}

void WebSocketHub::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained until it gives
    // null.
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        // The server hands connections over: one still open when the hub ends is freed with it.
        socket->setParent(this);
        // The counter only grows, so the ids run ws1, ws2, ws3 and an id isn't given again after
        // its client leaves.
        const QString id = QStringLiteral("ws%1").arg(++connectionCounter_);
        clients_.insert(socket, Client{id, {}});
        connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketHub::onTextMessage);
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray& message) { handleMessage(socket, message); });
        connect(socket, &QWebSocket::disconnected, this, &WebSocketHub::onDisconnected);
        // Emitted as a close frame goes out: ours, or the answer to the client's.
        connect(socket, &QWebSocket::aboutToClose, this, [this, socket] {
            // Our own close comes through here too. The flag, set by closeByServer beforehand,
            // keeps our code from being recorded as the client's.
            const auto it = clients_.find(socket);
            if (it != clients_.end() && !it->isClosedByServer)
                it->clientCloseCode = int(socket->closeCode());
        });
        qInfo().noquote()
            << QStringLiteral("ws %1 connected from %2").arg(id, socket->peerAddress().toString());
    }
}

// Works out its socket from sender(), so it has to be reached through the signal; a direct call
// would find no socket and return.
void WebSocketHub::onDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    const auto it = clients_.find(socket);
    if (it != clients_.end()) {
        // The server's own close is tested first. Otherwise a recorded code, say 1000, gives
        // "close frame 1000 from the client", and the initial -1 gives "no close frame".
        const QString how = it->isClosedByServer ? QStringLiteral("closed by the server")
                            : it->clientCloseCode >= 0
                                ? QStringLiteral("close frame %1 from the client").arg(it->clientCloseCode)
                                : QStringLiteral("no close frame");
        qInfo().noquote() << QStringLiteral("ws %1 disconnected (%2)").arg(it->id, how);
        clients_.erase(it);
    }
    // The socket is still emitting its signal at this point, so it is deleted later from the event
    // loop and not here.
    socket->deleteLater();
}

void WebSocketHub::onTextMessage(const QString& message)
{
    if (auto* socket = qobject_cast<QWebSocket*>(sender()))
        handleMessage(socket, message.toUtf8());
}

// Runs one request from check to reply. A socket without an entry in clients_ is ignored, since
// both the log and subscribe rely on that entry.
void WebSocketHub::handleMessage(QWebSocket* socket, const QByteArray& message)
{
    const auto client = clients_.constFind(socket);
    if (client == clients_.constEnd())
        return;
    QJsonObject request;
    QString error;
    int errorCode = 0;
    if (!JsonRpcChecker::checkJsonRpcRequest(message, &request, &error, &errorCode)) {
        qInfo().noquote() << QStringLiteral("ws %1 bad request: %2").arg(client->id, error);
        // On failure the checker leaves the complete error reply in `request`.
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        return;
    }
    ApiCall call;
    call.method = request.value(QLatin1String("method")).toString();
    // Params that are missing or not an object become an empty object, so a handler can look up
    // its keys without testing for this first.
    call.params = request.value(QLatin1String("params")).toObject();
    call.id = request.contains(QLatin1String("id")) ? request.value(QLatin1String("id")) : QJsonValue();
    call.peer = socket->peerAddress();
    call.connectionId = client->id;
    // Decided by the presence of the key, not its value: an "id" of null counts as a request here,
    // while no "id" at all means no reply.
    const bool isNotification = !request.contains(QLatin1String("id"));

    ApiResult result;
    // Subscribing is handled here and not through the table because it needs the socket to find
    // the Client entry it changes.
    if (call.method == subscribeMethod || call.method == unsubscribeMethod) {
        result = subscribe(socket, call, call.method == subscribeMethod);
    } else {
        const auto handler = methods_.constFind(call.method);
        if (handler == methods_.constEnd())
            result =
                ApiResult::failure(JsonRpcMessage::MethodNotFound, QStringLiteral("Method Not Found"),
                                   QStringLiteral("Метод %1 не поддерживается сервером").arg(call.method));
        else
            result = handler.value()(call);
    }
    qInfo().noquote() << QStringLiteral("ws %1 %2 id=%3 -> %4")
                             .arg(client->id, call.method, shortId(call.id),
                                  isNotification     ? QStringLiteral("no reply (notification)")
                                  : result.isError() ? QStringLiteral("error %1").arg(result.errorCode())
                                                     : QStringLiteral("result"));
    // For a notification the handler has run all the same; its result, even an error, ends in the
    // log line above.
    if (!isNotification)
        reply(socket, result, call.id);
}

// Takes names from the "names" array and a single "name" together. A non-string turns into an
// empty string and is dropped: {"names": ["a", 5], "name": "b"} gives a and b. If nothing is left,
// the call fails before any subscription changes.
ApiResult WebSocketHub::subscribe(QWebSocket* socket, const ApiCall& call, bool add)
{
    QStringList names;
    const QJsonArray list = call.params.value(QLatin1String("names")).toArray();
    for (const QJsonValue& value : list)
        names.append(value.toString());
    if (call.params.value(QLatin1String("name")).isString())
        names.append(call.params.value(QLatin1String("name")).toString());
    names.removeAll(QString());
    if (names.isEmpty())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Не указаны имена уведомлений"));
    // operator[] would create a missing entry, but handleMessage has already found this socket in
    // clients_. The names form a set, so subscribing twice still brings one copy of a
    // notification, and removing an unknown name does nothing.
    Client& client = clients_[socket];
    for (const QString& name : std::as_const(names)) {
        if (add)
            client.subscriptions.insert(name);
        else
            client.subscriptions.remove(name);
    }
    return ApiResult::success(true);
}

// Sends the answer in the form the current fault asks for. The handler has finished by now, so
// whatever it changed stands even if the client gets an error, half a reply or silence.
void WebSocketHub::reply(QWebSocket* socket, const ApiResult& result, const QJsonValue& id)
{
    // Taken once per reply. Messages without an id don't get this far and so take no fault.
    const FaultSwitch::Fault fault = faults_->take(FaultSwitch::Channel::WebSocket);
    const QString text = QString::fromUtf8(QJsonDocument(result.toReply(id)).toJson(QJsonDocument::Compact));
    switch (fault.mode) {
    case FaultSwitch::Mode::None:
        // Returning here keeps ordinary replies out of the fault log line at the end.
        socket->sendTextMessage(text);
        return;
    case FaultSwitch::Mode::Slow: {
        // The socket may be deleted during the delay; the QPointer then turns null and the reply
        // is dropped. Replies to later requests can overtake this one.
        QPointer<QWebSocket> guard(socket);
        QTimer::singleShot(fault.delayMs, this, [guard, text] {
            if (guard)
                guard->sendTextMessage(text);
        });
        break;
    }
    case FaultSwitch::Mode::Error:
        socket->sendTextMessage(QString::fromUtf8(
            QJsonDocument(JsonRpcMessage::makeErrorResponce(
                              JsonRpcMessage::ServerError, QStringLiteral("Injected server error"),
                              QStringLiteral("Сервер приложений временно не может выполнить запрос"), id))
                .toJson(QJsonDocument::Compact)));
        break;
    case FaultSwitch::Mode::Malformed:
        // The frame itself is valid but its JSON is cut short: of 80 characters the first 40 are
        // sent.
        socket->sendTextMessage(text.left(text.size() / 2));
        break;
    case FaultSwitch::Mode::Silent:
        break;
    case FaultSwitch::Mode::Disconnect:
        closeByServer(socket, QStringLiteral("injected disconnect"));
        break;
    case FaultSwitch::Mode::Huge:
    case FaultSwitch::Mode::HugeAnnounced:
        // A huge body is an HTTP fault: the WebSocket reply goes as it is.
        socket->sendTextMessage(text);
        break;
    }
    qInfo().noquote() << QStringLiteral("ws reply shaped by fault %1").arg(FaultSwitch::modeName(fault.mode));
}

int WebSocketHub::notify(const QString& name, const QJsonObject& data)
{
    // Permanent silence covers notifications too, and the caller sees 0 even if there are
    // subscribers. No other fault mode is asked about here.
    if (faults_->isSilentForever())
        return 0;
    // Serialised once, as every subscriber gets the same text.
    const QString text = QString::fromUtf8(
        QJsonDocument(JsonRpcMessage::makeNotification(
                          QStringLiteral("notification"),
                          QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("data"), data}}))
            .toJson(QJsonDocument::Compact));
    int delivered = 0;
    for (auto it = clients_.constBegin(); it != clients_.constEnd(); ++it) {
        if (it->subscriptions.contains(name)) {
            it.key()->sendTextMessage(text);
            ++delivered;
        }
    }
    qInfo().noquote() << QStringLiteral("notification %1 -> %2 socket(s)").arg(name).arg(delivered);
    return delivered;
}

int WebSocketHub::dropAll()
{
    // Works on a copy of the keys, because onDisconnected erases from clients_ and could otherwise
    // disturb the loop. The entries go only when each socket reports its disconnection, so
    // clientCount() may still include them after this returns.
    const QList<QWebSocket*> sockets = clients_.keys();
    for (QWebSocket* socket : sockets)
        closeByServer(socket, QStringLiteral("dropped by control"));
    return int(sockets.size());
}

void WebSocketHub::closeByServer(QWebSocket* socket, const QString& reason)
{
    // The mark must be set before close(), which emits aboutToClose; the handler there and the
    // text in onDisconnected both depend on it.
    const auto it = clients_.find(socket);
    if (it != clients_.end())
        it->isClosedByServer = true;
    socket->close(QWebSocketProtocol::CloseCodeGoingAway, reason);
}

QJsonArray WebSocketHub::clientsState() const
{
    QJsonArray result;
    for (auto it = clients_.constBegin(); it != clients_.constEnd(); ++it) {
        // A QSet has no fixed order, so the names are sorted to keep the output comparable. The
        // clients themselves come in hash order, not in order of connection.
        QStringList names = it->subscriptions.values();
        names.sort();
        result.append(QJsonObject{{QStringLiteral("id"), it->id},
                                  {QStringLiteral("peer"), it.key()->peerAddress().toString()},
                                  {QStringLiteral("subscriptions"), QJsonArray::fromStringList(names)}});
    }
    return result;
}

#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <functional>

class FaultSwitch;
class QWebSocket;
class QWebSocketServer;

// The WebSocket side of the stand-in server: JSON-RPC requests dispatched through a table from method name to
// handler, replies shaped by the fault switch, and server notifications pushed to the sockets that subscribed
// to their name ("subscribe_notification", a JSON-RPC notification with {"names": [...]}). Subscriptions
// belong to a socket and end with it. One log line per message: method and a shortened id, never the params.
class WebSocketHub : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ApiResult(const ApiCall&)>;

    WebSocketHub(FaultSwitch* faults, QObject* parent = nullptr);
    ~WebSocketHub() override;

    bool start(const QHostAddress& address, quint16 port);
    quint16 port() const;

    void addMethod(const QString& name, Handler handler);

    // Sends the notification to every socket subscribed to `name`; returns how many got it.
    int notify(const QString& name, const QJsonObject& data);
    // Closes every client connection; returns how many there were.
    int dropAll();

    int clientCount() const { return int(clients_.size()); }
    // Per socket: peer and subscribed names.
    QJsonArray clientsState() const;

private slots:
    void onNewConnection();
    void onTextMessage(const QString& message);
    void onDisconnected();

private:
    struct Client
    {
        QString id;
        QSet<QString> subscriptions;
        // How the connection ends: closed by this server, or the client's close frame (its code), or neither.
        bool isClosedByServer = false;
        int clientCloseCode = -1;
    };
    void closeByServer(QWebSocket* socket, const QString& reason);

    void handleMessage(QWebSocket* socket, const QByteArray& message);
    ApiResult subscribe(QWebSocket* socket, const ApiCall& call, bool add);
    void reply(QWebSocket* socket, const ApiResult& result, const QJsonValue& id);

    FaultSwitch* faults_;
    QWebSocketServer* server_;
    QHash<QWebSocket*, Client> clients_;
    QHash<QString, Handler> methods_;
    int connectionCounter_ = 0;
};

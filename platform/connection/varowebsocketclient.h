#pragma once

#include "logthrottle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebSocket>

class VaroWebSocketConnection;

// The socket side of VaroWebSocketConnection; lives and works only in the connection's thread.
//
// Keeps one WebSocket to the application server open: reconnects after every loss with a back-off from 250 ms
// doubling up to 5 s, pings the server and drops a link that stays silent past the heartbeat time-out, and
// answers every request it was given exactly once: with the server's reply, or with a locally made error
// reply when the request cannot be sent, the link is lost before the reply, or the reply is late.
class VaroWebSocketClient : public QObject
{
    Q_OBJECT
public:
    explicit VaroWebSocketClient(VaroWebSocketConnection* connection);
    ~VaroWebSocketClient() override;

    // Closes the link for good: no reconnect; pending requests get their error reply.
    void shutdown();
    // Ends the link with a close frame and then the connection's thread loop, once the server has closed its
    // side or after a short bound; no reconnect follows.
    void closeLink();

public slots:
    void start();
    void sendJsonRequest(const QJsonObject& request);
    void sendSubscription(const QStringList& names);

signals:
    void socketConnected();
    void socketDisconnected();
    void reconnected();
    void serverError(const QString& text);
    void serverResponce(const QUuid& requestId, const QJsonObject& reply);
    void notification(const QString& name, const QJsonObject& data);

private slots:
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onMessageReceived(const QString& message);
    void onBinaryMessageReceived(const QByteArray& message);
    void onPong(quint64 elapsedTime, const QByteArray& payload);
    void onHousekeeping();
    void scheduleHousekeeping();
    void onReconnect();

private:
    void open();
    void linkDown();
    void scheduleReconnect();
    void answerLocally(const QUuid& requestId, const QJsonValue& id, const QString& message,
                       const QString& description);
    void processMessage(const QByteArray& message);
    void failPendingRequests(const QString& description);
    void reportError(const QString& text);
    void sendText(const QJsonObject& message);

    VaroWebSocketConnection* m_connection;
    QWebSocket* m_socket;
    QTimer* m_reconnectTimer;
    QTimer* m_housekeepingTimer;
    int m_reconnectDelay;
    bool m_connected = false;
    bool m_stopping = false;
    bool m_closing = false;
    QString m_lastErrorText;
    LogThrottle m_malformedLog{QStringLiteral("malformed messages of the application server")};
    QElapsedTimer m_connectingSince;
    QElapsedTimer m_lastPingSent;
    QElapsedTimer m_lastHeardFrom;
    // Requests sent and not answered yet, with the time they were sent.
    QHash<QUuid, QElapsedTimer> m_pendingRequests;
    // Requests already answered here (late or lost): their real reply, should it come, is dropped.
    QSet<QUuid> m_answeredLocally;
};

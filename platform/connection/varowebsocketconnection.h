#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <atomic>

class VaroWebSocketClient;

// The workstation's one connection to the application server, run in a thread of its own.
//
// start() connects and keeps the link up until stop(): after any loss it reconnects by itself. Every signal
// is emitted in the connection's thread, so receivers in the GUI thread get them by queued delivery.
//
// Every request given to sendJsonRequest() with an id gets exactly one serverResponce(): the server's reply
// or a locally made error reply (code -32000) when there is no link, the link breaks before the reply, or the
// reply takes longer than requestTimeout(). A message without id is a notification and gets nothing.
//
// Notification names subscribed with subscribeNotification() are sent to the server at once when connected
// and again after every reconnect; notification() carries every notification the server pushes. Whatever the
// server announced while the link was down is lost: reconnected() follows socketConnected() whenever the link
// comes back after having been up, so that whoever keeps a copy of server data loads it again.
class VaroWebSocketConnection : public QThread
{
    Q_OBJECT
public:
    static VaroWebSocketConnection* globalInstance();
    ~VaroWebSocketConnection() override;

    QUrl url() const;
    // Takes effect at the next connection attempt; an empty URL goes back to the local settings.
    void setUrl(const QUrl& url);

    bool isConnected() const { return m_connected; }

    // Ends the link with a close frame, then the thread; waits for it at most a few seconds.
    void stop();

    // Thread-safe, callable at any time.
    void sendJsonRequest(const QJsonObject& request);
    void subscribeNotification(const QStringList& names);
    QStringList subscribedNotifications() const;

    // The messages of the local error replies: the request was never sent (no link), or it went out and no
    // answer came (its time passed, or the link broke first), so the server may have done it all the same.
    static const QString noConnectionMessage;
    static const QString timeoutMessage;
    static const QString connectionLostMessage;
    // A local error reply to a request that went out: its outcome on the server is unknown.
    static bool isUnanswered(const QJsonObject& reply);
    // A local error reply to a request that never left this PC (there was no link when it was given): such a
    // request may be sent again. Every other error reply leaves open whether the server got the request.
    static bool isNotSentReply(const QJsonObject& reply);

    // Time a request may wait for its reply.
    int requestTimeout() const { return m_requestTimeout; }
    void setRequestTimeout(int ms) { m_requestTimeout = ms; }
    // Ping interval and the silence after which the link counts as dead.
    int heartbeatInterval() const { return m_heartbeatInterval; }
    int heartbeatTimeout() const { return m_heartbeatTimeout; }
    void setHeartbeat(int intervalMs, int timeoutMs);

signals:
    void socketConnected();
    void socketDisconnected();
    // The link is up again after a loss (or a restart on request), never at the first connection.
    void reconnected();
    void serverError(const QString& text);
    void serverResponce(const QUuid& requestId, const QJsonObject& reply);
    void notification(const QString& name, const QJsonObject& data);

protected:
    void run() override;

private:
    explicit VaroWebSocketConnection(QObject* parent = nullptr);
    void respondLocally(const QJsonObject& request, const QString& description);
    void setConnected(bool connected) { m_connected = connected; }

    friend class VaroWebSocketClient;

    mutable QMutex m_mutex;
    QUrl m_url;
    QStringList m_notifications;
    VaroWebSocketClient* m_client = nullptr;
    std::atomic<bool> m_connected{false};
    // Set at the first connection and kept across stop() and start().
    std::atomic<bool> m_wasConnected{false};
    std::atomic<int> m_requestTimeout{30000};
    std::atomic<int> m_heartbeatInterval{2000};
    std::atomic<int> m_heartbeatTimeout{6000};
};

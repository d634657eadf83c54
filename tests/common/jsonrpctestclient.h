#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

// A JSON-RPC client over a real WebSocket for tests: sends requests built with the platform's JsonRpcRequest,
// waits (bounded, running the event loop) for the reply with the same id, and keeps every server notification
// and every text frame that was not valid JSON.
class JsonRpcTestClient : public QObject
{
    Q_OBJECT
public:
    explicit JsonRpcTestClient(QObject* parent = nullptr);

    bool open(const QUrl& url, int timeoutMs = 5000);
    void close();
    bool isConnected() const;
    // True once the server has closed the connection (or it was lost).
    bool waitForDisconnected(int timeoutMs = 5000);

    // Sends a request and waits for its reply; an empty object when none came in time.
    QJsonObject call(const QString& method, const QJsonObject& params, int timeoutMs = 5000);
    // Sends a request without waiting; returns its id text.
    QString send(const QString& method, const QJsonObject& params);
    // Waits for the reply to an id returned by send().
    QJsonObject waitForReply(const QString& id, int timeoutMs = 5000);
    void sendNotification(const QString& method, const QJsonObject& params);
    void sendRaw(const QString& text);
    // Subscribes and confirms it with a round trip, so that notifications sent afterwards reach this socket.
    bool subscribe(const QStringList& names, int timeoutMs = 5000);

    // Notifications received so far: {"name", "data"} objects, oldest first.
    QList<QJsonObject> notifications() const { return notifications_; }
    bool waitForNotification(const QString& name, int timeoutMs = 5000);
    int notificationCount(const QString& name) const;
    QStringList malformedFrames() const { return malformed_; }
    QList<QJsonObject> replies() const { return replies_; }

private:
    void onText(const QString& text);

    QWebSocket socket_;
    QList<QJsonObject> replies_;
    QList<QJsonObject> notifications_;
    QStringList malformed_;
};

/*
 * Drives a JSON-RPC server over a WebSocket from a test. onText() sorts incoming texts into
 * malformed ones, notifications and replies, and the wait methods turn the event loop until these
 * lists hold a match. call() joins send() and waitForReply() through the request's id, and
 * subscribe() builds on call().
 */
#include "jsonrpctestclient.h"

#include "jsonrpcmessage.h"
#include "jsonrpcrequest.h"
#include "testtimeout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

JsonRpcTestClient::JsonRpcTestClient(QObject* parent)
    : QObject(parent)
{
    connect(&socket_, &QWebSocket::textMessageReceived, this, &JsonRpcTestClient::onText);
}

bool JsonRpcTestClient::open(const QUrl& url, int timeoutMs)
{
    socket_.open(url);
    // The handshake needs the event loop, which qWaitFor() keeps turning.
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; },
                           testTimeout(timeoutMs));
}

void JsonRpcTestClient::close()
{
    socket_.close();
}

bool JsonRpcTestClient::isConnected() const
{
    return socket_.state() == QAbstractSocket::ConnectedState;
}

bool JsonRpcTestClient::waitForDisconnected(int timeoutMs)
{
    // True at once for a socket that is not connected in the first place.
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                           testTimeout(timeoutMs));
}

void JsonRpcTestClient::onText(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON that is not an object, such as an array, counts as malformed too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        malformed_.append(text);
        return;
    }
    const QJsonObject message = document.object();
    // Only the params of a notification are kept. Any other object lands among the replies, even
    // one without an id.
    if (message.value(QLatin1String("method")).toString() == QLatin1String("notification"))
        notifications_.append(message.value(QLatin1String("params")).toObject());
    else
        replies_.append(message);
}

QString JsonRpcTestClient::send(const QString& method, const QJsonObject& params)
{
    JsonRpcRequest request(method, QUuid::createUuid());
    request.setParams(params);
    socket_.sendTextMessage(
        QString::fromUtf8(QJsonDocument(request.jsonData()).toJson(QJsonDocument::Compact)));
    // waitForReply() compares this text with the reply's id exactly, so both must have the same
    // form.
    return JsonRpcMessage::uuidToString(request.requestId());
}

QJsonObject JsonRpcTestClient::waitForReply(const QString& id, int timeoutMs)
{
    QJsonObject found;
    const bool arrived = QTest::qWaitFor(
        [&] {
            // Searches from the oldest reply, so one that came before the call is found at once
            // and the first of two with the same id wins. The reply stays in the list.
            for (const QJsonObject& reply : std::as_const(replies_)) {
                if (reply.value(QLatin1String("id")).toString() == id) {
                    found = reply;
                    return true;
                }
            }
            return false;
        },
        testTimeout(timeoutMs));
    return arrived ? found : QJsonObject();
}

QJsonObject JsonRpcTestClient::call(const QString& method, const QJsonObject& params, int timeoutMs)
{
    return waitForReply(send(method, params), timeoutMs);
}

void JsonRpcTestClient::sendNotification(const QString& method, const QJsonObject& params)
{
    sendRaw(QString::fromUtf8(
        QJsonDocument(JsonRpcMessage::makeNotification(method, params)).toJson(QJsonDocument::Compact)));
}

void JsonRpcTestClient::sendRaw(const QString& text)
{
    socket_.sendTextMessage(text);
}

bool JsonRpcTestClient::subscribe(const QStringList& names, int timeoutMs)
{
    // Sent with an id: the reply proves the subscription is in place before the test goes on.
    const QJsonObject reply =
        call(QStringLiteral("subscribe_notification"),
             QJsonObject{{QStringLiteral("names"), QJsonArray::fromStringList(names)}}, timeoutMs);
    // A timeout or an error reply has no result, which reads as false.
    return reply.value(QLatin1String("result")).toBool();
}

bool JsonRpcTestClient::waitForNotification(const QString& name, int timeoutMs)
{
    // Counts what is already stored, so a notification received before this call satisfies it
    // immediately.
    return QTest::qWaitFor([&] { return notificationCount(name) > 0; }, testTimeout(timeoutMs));
}

int JsonRpcTestClient::notificationCount(const QString& name) const
{
    int count = 0;
    for (const QJsonObject& notification : notifications_) {
        if (notification.value(QLatin1String("name")).toString() == name)
            ++count;
    }
    return count;
}

#include "serviceclient.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

ServiceClient::ServiceClient()
{
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        frames.append({text.toUtf8(), false});
    });
    connect(&socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
        frames.append({data, true});
    });
}

bool ServiceClient::open(quint16 port)
{
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    // A port that is not open yet refuses at once; openWithin() then tries again without waiting it out.
    return QTest::qWaitFor([&] { return !connected.isEmpty() || !disconnected.isEmpty(); }, 5000) &&
           !connected.isEmpty();
}

bool ServiceClient::openWithin(quint16 port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (open(port))
            return true;
        socket.abort();
        QTest::qWait(100);
    }
    return false;
}

void ServiceClient::send(const QByteArray& data, bool isBinary)
{
    if (isBinary)
        socket.sendBinaryMessage(data);
    else
        socket.sendTextMessage(QString::fromUtf8(data));
}

bool ServiceClient::waitForFrames(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (frames.size() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return frames.size() >= count;
}

QByteArray ServiceClient::request(const QString& method, const QJsonObject& params, const QJsonValue& id)
{
    QJsonObject object{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("method"), method}};
    if (!params.isEmpty())
        object.insert(QStringLiteral("params"), params);
    if (!id.isUndefined())
        object.insert(QStringLiteral("id"), id);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

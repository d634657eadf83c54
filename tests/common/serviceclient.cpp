/*
 * Drives a WebSocket client against a port on the loopback. Signal handlers append incoming frames
 * to one list while the event loop runs, and waitForFrames() polls the length of that list.
 * openWithin() repeats open() until a connection succeeds, while cycleConnections() works apart
 * from the object with sockets of its own.
 */
#include "serviceclient.h"

#include "testtimeout.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

ServiceClient::ServiceClient()
{
    // Text is stored as UTF-8, so both kinds of frame can be compared as bytes.
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        frames.append({text.toUtf8(), false});
    });
    connect(&socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
        frames.append({data, true});
    });
}

bool ServiceClient::open(quint16 port)
{
    // Both spies exist before open() is called, so neither outcome can slip by unnoticed.
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    // A port that is not open yet refuses at once; openWithin() then tries again without waiting it out.
    return QTest::qWaitFor([&] { return !connected.isEmpty() || !disconnected.isEmpty(); },
                           testTimeout(5000)) &&
           !connected.isEmpty();
}

bool ServiceClient::openWithin(quint16 port, int timeoutMs)
{
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (!deadline.hasExpired()) {
        if (open(port))
            return true;
        // Drops what is left of the failed attempt, so that the next open() starts from an
        // unconnected socket.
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
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    // Counts frames since the object was made, not since the call, so a second wait must ask for
    // the total.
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
    // Only an undefined id is left out; a null one is written as "id": null.
    if (!id.isUndefined())
        object.insert(QStringLiteral("id"), id);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool ServiceClient::cycleConnections(quint16 port, int count, int batch, qint64* connectMs, qint64* closeMs)
{
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(port));
    QElapsedTimer timer;
    for (int done = 0; done < count; done += batch) {
        // The last batch takes the remainder: 60 connections in batches of 25 run as 25, 25 and
        // 10. The batch must be positive, because the loop advances by it.
        const int size = qMin(batch, count - done);
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        int connected = 0;
        int disconnected = 0;
        timer.start();
        for (int i = 0; i < size; ++i) {
            sockets.push_back(std::make_unique<QWebSocket>());
            QWebSocket* socket = sockets.back().get();
            QObject::connect(socket, &QWebSocket::connected, socket, [&connected] { ++connected; });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [&disconnected] { ++disconnected; });
            socket->open(url);
        }
        // Sockets that ended are counted too, so a refused connection finishes the wait early and
        // the second condition then rejects the batch.
        if (!QTest::qWaitFor([&] { return connected + disconnected == size; }, 10000) || connected != size) {
            qWarning() << "only" << connected << "of" << size << "connected after" << done;
            return false;
        }
        // Adds to the caller's value across batches, so the caller must set it to a starting value
        // first.
        if (connectMs)
            *connectMs += timer.elapsed();
        timer.start();
        for (auto& socket : sockets)
            socket->close();
        if (!QTest::qWaitFor([&] { return disconnected == size; }, 10000)) {
            qWarning() << "only" << disconnected << "of" << size << "closed after" << done;
            return false;
        }
        if (closeMs)
            *closeMs += timer.elapsed();
    }
    return true;
}

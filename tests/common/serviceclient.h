#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QWebSocket>

// A local tool on the workstation's service port (a WebSocket on the loopback): keeps every frame it receives
// with its type. Every wait is bounded and turns the test's event loop.
class ServiceClient : public QObject
{
    Q_OBJECT
public:
    struct Frame
    {
        QByteArray data;
        bool isBinary = false;
    };

    ServiceClient();

    bool open(quint16 port);
    // For a program that is still starting: tries again until the port answers.
    bool openWithin(quint16 port, int timeoutMs);
    void send(const QByteArray& data, bool isBinary);
    bool waitForFrames(int count, int timeoutMs = 5000);

    // Opens and closes `count` connections, `batch` at a time as several local tools would; false (with a
    // warning) when a batch does not connect or close within its bound. The times spent waiting for the
    // connections and for their ends are added to connectMs and closeMs when given.
    static bool cycleConnections(quint16 port, int count, int batch = 25, qint64* connectMs = nullptr,
                                 qint64* closeMs = nullptr);

    // A request as a local tool writes it; an undefined id leaves the member out.
    static QByteArray request(const QString& method, const QJsonObject& params = {},
                              const QJsonValue& id = QStringLiteral("1"));

    QWebSocket socket;
    QList<Frame> frames;
};

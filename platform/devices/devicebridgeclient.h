#pragma once

#include "logthrottle.h"
#include "readerbackend.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QTcpSocket;
class QTimer;

// One reader's connection to the local device service (docs/devices.md): a TCP connection carrying JSON
// objects, one per line. After connecting it asks the service for the events of its device ("listen") and
// hands every well-formed message on as eventReceived(event, message). Lines that are not JSON objects, lack
// "event" or exceed the size limit are logged and dropped; image data is never written to the log.
//
// A lost or refused connection is retried every "reconnect_ms" (section [device_bridge]) until stop();
// bridgeError() reports the first failure of each outage, not every retry.
class DeviceBridgeClient : public ReaderBackend
{
    Q_OBJECT
public:
    // device: "card", "finger" or "document".
    explicit DeviceBridgeClient(const QString& device, QObject* parent = nullptr);
    ~DeviceBridgeClient() override;

    QString device() const { return device_; }
    QString host() const { return host_; }
    quint16 port() const { return port_; }
    bool isRunning() const { return running_; }
    bool isListening() const { return listening_; }

    // Settings of section [device_bridge]: "host" (127.0.0.1), "port" (8790), "reconnect_ms" (2000).
    static QString configuredHost();
    static quint16 configuredPort();

    void start() override;
    void stop() override;
    // "device service <host>:<port>".
    QString description() const override;

    static constexpr qint64 maxLineLength = 16 * 1024 * 1024;

signals:
    void eventReceived(const QString& event, const QJsonObject& message);
    void bridgeError(const QString& errorText);
    // The service confirmed the subscription: events of the device now reach this client.
    void listening();

private slots:
    void onConnected();
    void onDisconnected();
    void onReadyRead();
    void onSocketError();
    void onConnectTimeout();

private:
    void connectToService();
    void scheduleReconnect(const QString& reason);
    void processLine(const QByteArray& line);

    QString device_;
    QString host_;
    quint16 port_ = 0;
    int reconnectMs_ = 2000;
    bool running_ = false;
    bool listening_ = false;
    bool outageReported_ = false;
    QTcpSocket* socket_ = nullptr;
    QTimer* reconnectTimer_ = nullptr;
    QTimer* connectTimer_ = nullptr;
    QByteArray buffer_;
    LogThrottle malformedLog_{QStringLiteral("malformed messages of the device service")};
};

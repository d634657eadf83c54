#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The simulated local device service (docs/devices.md). Readers connect and "listen" to a device; control
// clients (the `devices` command line, tests, the demo) "send" events, which go to every listener of the
// event's device. Failure switches: "raw" writes any text to the listeners (malformed messages), "disconnect"
// drops every listener, and an "error" event stands for a failing reader.
class DeviceService : public QObject
{
    Q_OBJECT
public:
    explicit DeviceService(QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;

    static const QStringList devices;

private slots:
    void onNewConnection();

private:
    struct Pending
    {
        QPointer<QTcpSocket> requester;
        QString device;
        QByteArray line;
        QTimer* timer = nullptr;
    };

    void onReadyRead(QTcpSocket* socket);
    void handleCommand(QTcpSocket* socket, const QJsonObject& command);
    void reply(QTcpSocket* socket, const QJsonObject& message);
    int deliver(const QString& device, const QByteArray& line);
    void flushPending(const QString& device);
    QList<QTcpSocket*> listenersOf(const QString& device) const;
    static QString describe(const QJsonObject& event);

    QTcpServer* server_ = nullptr;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QHash<QTcpSocket*, QSet<QString>> listening_;
    QList<Pending> pending_;
};

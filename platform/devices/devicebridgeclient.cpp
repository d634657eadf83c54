/*
 * Keeps a TCP connection to the device service and turns its newline-separated JSON into signals.
 * After start(), each new connection sends a "listen" command for one device; incoming bytes
 * collect in a buffer, are cut into lines and end in eventReceived(). Closed connections, socket
 * errors, timeouts and oversized messages meet in scheduleReconnect(), which drops the socket and
 * arms a timer for the next attempt. This goes on until stop(), and an outage is reported once,
 * not at each retry.
 */
#include "devicebridgeclient.h"

#include "networkaddress.h"
#include "settingshandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>
#include <QTimer>

namespace {
const QString bridgeSection = QStringLiteral("device_bridge");
constexpr int connectTimeoutMs = 3000;
} // namespace

DeviceBridgeClient::DeviceBridgeClient(const QString& device, QObject* parent)
    : ReaderBackend(parent)
    , device_(device)
    , host_(configuredHost())
    , port_(configuredPort())
{
    // The floor of 100 ms keeps a zero, negative or non-numeric setting from turning the retries
    // into a busy loop.
    reconnectMs_ = qMax(
        100,
        SettingsHandler::getInstance()->value(bridgeSection, QStringLiteral("reconnect_ms"), 2000).toInt());
    reconnectTimer_ = new QTimer(this);
    reconnectTimer_->setSingleShot(true);
    connect(reconnectTimer_, &QTimer::timeout, this, &DeviceBridgeClient::connectToService);
    connectTimer_ = new QTimer(this);
    connectTimer_->setSingleShot(true);
    connect(connectTimer_, &QTimer::timeout, this, &DeviceBridgeClient::onConnectTimeout);
    // The service is trusted with whatever it reports (a card is a sign-in) and speaks plain TCP: it belongs
    // on this PC.
    if (!NetworkAddress::isLoopbackHost(host_))
        qWarning().noquote() << QStringLiteral(
                                    "device bridge (%1): the device service %2:%3 is not on this PC: "
                                    "card numbers, fingerprint images and passport data cross the "
                                    "network unprotected, and whoever answers there can present any "
                                    "card; run the device service on this PC")
                                    .arg(device_, host_)
                                    .arg(port_);
}

DeviceBridgeClient::~DeviceBridgeClient()
{
    stop();
}

QString DeviceBridgeClient::configuredHost()
{
    return SettingsHandler::getInstance()
        ->value(bridgeSection, QStringLiteral("host"), QStringLiteral("127.0.0.1"))
        .toString();
}

quint16 DeviceBridgeClient::configuredPort()
{
    const int port =
        SettingsHandler::getInstance()->value(bridgeSection, QStringLiteral("port"), 8790).toInt();
    // Text that is not a number reads as 0 and is caught here too. Without the check, 70000 would
    // wrap to port 4464 in the cast.
    if (port <= 0 || port > 65535) {
        qWarning() << "device bridge: port" << port << "is out of range, using 8790";
        return 8790;
    }
    return quint16(port);
}

QString DeviceBridgeClient::description() const
{
    return QStringLiteral("device service %1:%2").arg(host_).arg(port_);
}

void DeviceBridgeClient::start()
{
    if (running_)
        return;
    running_ = true;
    // A fresh start reports an unreachable service again, even if the previous run had already
    // done so.
    outageReported_ = false;
    connectToService();
}

void DeviceBridgeClient::stop()
{
    running_ = false;
    listening_ = false;
    reconnectTimer_->stop();
    connectTimer_->stop();
    if (socket_) {
        // Signals are cut first because abort() can emit disconnected() at once, which would lead
        // back into scheduleReconnect(). deleteLater() is needed because stop() may be called by a
        // handler of eventReceived(), while this socket is still inside its readyRead signal.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    buffer_.clear();
}

void DeviceBridgeClient::connectToService()
{
    // If a handler of bridgeError() calls stop(), scheduleReconnect() still arms the retry timer
    // after it; that late timeout ends here.
    if (!running_)
        return;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    // Half a line from the old connection would otherwise be joined to the first line of the new
    // one.
    buffer_.clear();
    listening_ = false;
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &DeviceBridgeClient::onConnected);
    connect(socket_, &QTcpSocket::disconnected, this, &DeviceBridgeClient::onDisconnected);
    connect(socket_, &QTcpSocket::readyRead, this, &DeviceBridgeClient::onReadyRead);
    connect(socket_, &QTcpSocket::errorOccurred, this, &DeviceBridgeClient::onSocketError);
    // Started before connectToHost() so that an immediate failure finds the timer running and can
    // stop it. The limit covers the host lookup as well as the connection itself.
    connectTimer_->start(connectTimeoutMs);
    socket_->connectToHost(host_, port_);
}

void DeviceBridgeClient::onConnected()
{
    connectTimer_->stop();
    if (outageReported_)
        qInfo().noquote()
            << QStringLiteral("device bridge (%1): connected again to %2:%3").arg(device_, host_).arg(port_);
    outageReported_ = false;
    QJsonObject listen{{QStringLiteral("command"), QStringLiteral("listen")},
                       {QStringLiteral("device"), device_},
                       {QStringLiteral("client"), QCoreApplication::applicationName()}};
    // Compact JSON contains no line breaks, so the added one marks the end of the command, the
    // same framing that onReadyRead() expects.
    socket_->write(QJsonDocument(listen).toJson(QJsonDocument::Compact) + '\n');
}

void DeviceBridgeClient::onDisconnected()
{
    scheduleReconnect(QStringLiteral("the device service closed the connection"));
}

void DeviceBridgeClient::onSocketError()
{
    if (!socket_)
        return;
    // A remote close also ends in disconnected(), which schedules the retry.
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    scheduleReconnect(socket_->errorString());
}

void DeviceBridgeClient::onConnectTimeout()
{
    scheduleReconnect(QStringLiteral("no answer within %1 ms").arg(connectTimeoutMs));
}

// May be called several times for one failure: later calls find no socket, the outage already
// reported and the timer active, so they change nothing. The first reason is the one reported.
void DeviceBridgeClient::scheduleReconnect(const QString& reason)
{
    connectTimer_->stop();
    listening_ = false;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    // Placed after the cleanup, so a stopped client still loses its socket but plans no retry.
    if (!running_)
        return;
    if (!outageReported_) {
        // Stays set until onConnected() clears it, which keeps the following failed retries quiet
        // and lets the log say "connected again".
        outageReported_ = true;
        const QString text =
            QStringLiteral("device service %1:%2 is not reachable (%3); retrying every %4 ms")
                .arg(host_)
                .arg(port_)
                .arg(reason)
                .arg(reconnectMs_);
        qWarning().noquote() << QStringLiteral("device bridge (%1):").arg(device_) << text;
        emit bridgeError(text);
    }
    if (!reconnectTimer_->isActive())
        reconnectTimer_->start(reconnectMs_);
}

void DeviceBridgeClient::onReadyRead()
{
    if (!socket_)
        return;
    buffer_.append(socket_->readAll());
    // TCP does not keep message borders: one read may bring several lines or part of one. Complete
    // lines are handled here, and an unfinished rest waits in the buffer for the next read.
    for (;;) {
        const int end = buffer_.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray line = buffer_.left(end).trimmed();
        // Removed before processing, because a handler of the emitted signal may call stop(),
        // which clears the buffer.
        buffer_.remove(0, end + 1);
        if (!line.isEmpty())
            processLine(line);
        // No socket means that a handler stopped the client, so nothing more is read from this
        // connection.
        if (!socket_)
            return;
    }
    // After the loop the buffer holds just one unfinished line. The limit stops a peer that sends
    // no line end from growing it without bound.
    if (buffer_.size() > maxLineLength) {
        qWarning().noquote() << QStringLiteral(
                                    "device bridge (%1): a message longer than %2 bytes without an "
                                    "end of line; dropping it and reconnecting")
                                    .arg(device_)
                                    .arg(maxLineLength);
        buffer_.clear();
        scheduleReconnect(QStringLiteral("oversized message"));
    }
}

void DeviceBridgeClient::processLine(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Valid JSON that is not an object, such as an array, is refused as well. The log gives the
    // size and the parse error, not the content.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (malformedLog_.allow())
            qWarning().noquote()
                << QStringLiteral("device bridge (%1): malformed message of %2 bytes (%3), ignored")
                       .arg(device_)
                       .arg(line.size())
                       .arg(error.error != QJsonParseError::NoError
                                ? QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset)
                                : QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject message = document.object();
    const QString event = message.value(QStringLiteral("event")).toString();
    if (event.isEmpty()) {
        if (malformedLog_.allow())
            qWarning().noquote()
                << QStringLiteral("device bridge (%1): message without \"event\", ignored").arg(device_);
        return;
    }
    // The service's answer to "listen" is consumed here: it sets the state and has its own signal,
    // and is not forwarded as an event.
    if (event == QLatin1String("listening")) {
        listening_ = true;
        emit listening();
        return;
    }
    const QString device = message.value(QStringLiteral("device")).toString();
    // An error that names another device is dropped, while one without a device name is passed on.
    // Other events are forwarded whatever device they name.
    if (!device.isEmpty() && device != device_ && event == QLatin1String("error"))
        return;
    emit eventReceived(event, message);
}

/*
 * Relays simulated device events between TCP clients that exchange one JSON object per line.
 * onReadyRead cuts the input into lines and handleCommand acts on each: "listen" and "stop" change
 * listening_, while "send" and "raw" write to the sockets found there. A "send" that finds no
 * listener can wait in pending_ until flushPending, called on the next "listen", or its timer
 * settles it. buffers_ and listening_ are keyed by socket and cleared when it disconnects.
 */
#include "deviceservice.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {
// Counted in bytes, 16777216 in all. It bounds what one client can make the service hold while a
// line has no end yet.
constexpr qint64 maxLineLength = 16 * 1024 * 1024;

void log(const QString& text)
{
    std::fprintf(stderr, "devices: %s\n", qPrintable(text));
    std::fflush(stderr);
}
} // namespace

// The names double as event kinds, which lets "send" use the kind of a card, finger or document
// event as its target.
const QStringList DeviceService::devices = {QStringLiteral("card"), QStringLiteral("finger"),
                                            QStringLiteral("document")};

DeviceService::DeviceService(QObject* parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &DeviceService::onNewConnection);
}

// On failure *error gets the server's text. Port 0 lets the system choose, and port() tells the
// result.
bool DeviceService::listen(const QHostAddress& address, quint16 port, QString* error)
{
    if (!server_->listen(address, port)) {
        *error = server_->errorString();
        return false;
    }
    return true;
}

quint16 DeviceService::port() const
{
    return server_->serverPort();
}

void DeviceService::onNewConnection()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        buffers_.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Read before the entry is removed below, as the log needs the device names.
            if (!listening_.value(socket).isEmpty())
                log(QStringLiteral("a listener of %1 left")
                        .arg(QStringList(listening_.value(socket).values()).join(',')));
            buffers_.remove(socket);
            listening_.remove(socket);
            socket->deleteLater();
        });
    }
}

// TCP keeps no message borders: one read may bring half a line or several. Complete lines are
// handled in order and the rest stays for the next read, so "a\nb" handles "a" and keeps "b".
void DeviceService::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer.append(socket->readAll());
    for (;;) {
        const int end = buffer.indexOf('\n');
        if (end < 0)
            break;
        // Trimming also removes the "\r" of a client that ends lines with "\r\n". Blank lines get
        // no answer.
        const QByteArray line = buffer.left(end).trimmed();
        buffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            log(QStringLiteral("malformed command of %1 bytes, answered with an error").arg(line.size()));
            reply(socket, {{QStringLiteral("event"), QStringLiteral("error")},
                           {QStringLiteral("text"), QStringLiteral("malformed command")}});
            // A bad line costs only itself; the connection stays open and the next line is tried.
            continue;
        }
        handleCommand(socket, document.object());
        // If the socket's entry went away while the command ran, `buffer` refers to freed data, so
        // the loop must end here.
        if (!buffers_.contains(socket))
            return;
    }
    // Tested once the complete lines are taken out, so only an unfinished line counts towards the
    // limit.
    if (buffer.size() > maxLineLength) {
        log(QStringLiteral("a client sent more than %1 bytes without an end of line; closing it")
                .arg(maxLineLength));
        // abort() disconnects at once and the handler removes the buffer, so `buffer` must not be
        // used after this.
        socket->abort();
    }
}

// Drops the message if the socket is null or no longer connected, which matters for answers sent
// after a wait.
void DeviceService::reply(QTcpSocket* socket, const QJsonObject& message)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}

// A closing socket stays in listening_ until it has disconnected, so the state is checked as well.
QList<QTcpSocket*> DeviceService::listenersOf(const QString& device) const
{
    QList<QTcpSocket*> result;
    for (auto it = listening_.constBegin(); it != listening_.constEnd(); ++it) {
        if (it.value().contains(device) && it.key()->state() == QAbstractSocket::ConnectedState)
            result.append(it.key());
    }
    return result;
}

// Returns the number of sockets written to, not of events received. The line must come without its
// newline, which is added here.
int DeviceService::deliver(const QString& device, const QByteArray& line)
{
    const QList<QTcpSocket*> listeners = listenersOf(device);
    for (QTcpSocket* socket : listeners)
        socket->write(line + '\n');
    return int(listeners.size());
}

// Gives a short text for the log: an image appears only by its length and a document only by its
// surname.
QString DeviceService::describe(const QJsonObject& event)
{
    const QString kind = event.value(QStringLiteral("event")).toString();
    // The uid is a number, for which the JSON value's own toString() would give an empty string;
    // hence the way through QVariant.
    if (kind == QLatin1String("card"))
        return QStringLiteral("card %1").arg(event.value(QStringLiteral("uid")).toVariant().toString());
    if (kind == QLatin1String("finger"))
        return QStringLiteral("fingerprint image of %1 characters")
            .arg(event.value(QStringLiteral("image")).toString().size());
    if (kind == QLatin1String("document"))
        return QStringLiteral("document of %1")
            .arg(event.value(QStringLiteral("document"))
                     .toObject()
                     .value(QStringLiteral("surname"))
                     .toString());
    if (kind == QLatin1String("error"))
        return QStringLiteral("%1 reader error \"%2\"")
            .arg(event.value(QStringLiteral("device")).toString(),
                 event.value(QStringLiteral("text")).toString());
    return QStringLiteral("event \"%1\"").arg(kind);
}

// Answers each command with one line to its sender. Only a "send" that waits is answered later, by
// the timer or by flushPending.
void DeviceService::handleCommand(QTcpSocket* socket, const QJsonObject& command)
{
    const QString name = command.value(QStringLiteral("command")).toString();
    const QString device = command.value(QStringLiteral("device")).toString();
    auto fail = [this, socket](const QString& text) {
        log(text);
        reply(socket, {{QStringLiteral("event"), QStringLiteral("error")}, {QStringLiteral("text"), text}});
    };

    if (name == QLatin1String("listen") || name == QLatin1String("stop")) {
        if (!devices.contains(device)) {
            fail(QStringLiteral("%1: unknown device \"%2\"").arg(name, device));
            return;
        }
        if (name == QLatin1String("listen")) {
            // A set, so a repeated "listen" doesn't double the events.
            listening_[socket].insert(device);
            log(QStringLiteral("%1 listens to %2")
                    .arg(command.value(QStringLiteral("client")).toString(QStringLiteral("a client")),
                         device));
            // The confirmation goes out before flushPending, so the client reads "listening" ahead
            // of any event that was waiting.
            reply(socket, {{QStringLiteral("event"), QStringLiteral("listening")},
                           {QStringLiteral("device"), device}});
            flushPending(device);
        } else {
            // The entry stays, perhaps with an empty set, which is why other places test for
            // emptiness and not just for the key.
            listening_[socket].remove(device);
            reply(socket,
                  {{QStringLiteral("event"), QStringLiteral("stopped")}, {QStringLiteral("device"), device}});
        }
        return;
    }
    if (name == QLatin1String("send")) {
        const QJsonObject event = command.value(QStringLiteral("event")).toObject();
        const QString kind = event.value(QStringLiteral("event")).toString();
        // An error event goes to the listeners of the device it names: {"event": "error",
        // "device": "finger"} reaches those of "finger".
        const QString target =
            kind == QLatin1String("error") ? event.value(QStringLiteral("device")).toString() : kind;
        if (!devices.contains(target)) {
            fail(QStringLiteral("send: the event has no device (event \"%1\", device \"%2\")")
                     .arg(kind, target));
            return;
        }
        const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
        const int delivered = deliver(target, line);
        const int waitMs = command.value(QStringLiteral("wait_ms")).toInt(0);
        // Without "wait_ms" the sender learns at once that 0 were reached. With 5000 the reply
        // comes when a listener appears or after 5 seconds, so the sender has to be ready to wait
        // longer than that.
        if (delivered == 0 && waitMs > 0) {
            Pending pending{socket, target, line, new QTimer(this)};
            pending.timer->setSingleShot(true);
            QTimer* timer = pending.timer;
            connect(timer, &QTimer::timeout, this, [this, timer] {
                // The entry is looked up by its timer because its index shifts whenever an earlier
                // one is removed.
                for (int i = 0; i < pending_.size(); ++i) {
                    if (pending_[i].timer != timer)
                        continue;
                    log(QStringLiteral("no listener of %1 came; the event was not delivered")
                            .arg(pending_[i].device));
                    reply(pending_[i].requester, {{QStringLiteral("event"), QStringLiteral("sent")},
                                                  {QStringLiteral("delivered"), 0}});
                    pending_.removeAt(i);
                    break;
                }
                timer->deleteLater();
            });
            timer->start(waitMs);
            // Appending after start() is fine: the timeout comes from the event loop, which runs
            // only after this function returns.
            pending_.append(pending);
            log(QStringLiteral("%1 waits up to %2 ms for a listener").arg(describe(event)).arg(waitMs));
            return;
        }
        log(QStringLiteral("%1 -> %2 listener(s)").arg(describe(event)).arg(delivered));
        reply(socket,
              {{QStringLiteral("event"), QStringLiteral("sent")}, {QStringLiteral("delivered"), delivered}});
        return;
    }
    if (name == QLatin1String("raw")) {
        // The text is passed on unparsed, so listeners can be given lines that aren't valid JSON.
        const QByteArray text = command.value(QStringLiteral("text")).toString().toUtf8();
        int delivered = 0;
        if (device.isEmpty()) {
            // Goes by socket, so a client listening to two devices gets the text once.
            for (QTcpSocket* listener : listening_.keys()) {
                if (!listening_.value(listener).isEmpty() &&
                    listener->state() == QAbstractSocket::ConnectedState) {
                    listener->write(text + '\n');
                    ++delivered;
                }
            }
        } else {
            delivered = deliver(device, text);
        }
        log(QStringLiteral("raw text of %1 bytes -> %2 listener(s)").arg(text.size()).arg(delivered));
        reply(socket,
              {{QStringLiteral("event"), QStringLiteral("sent")}, {QStringLiteral("delivered"), delivered}});
        return;
    }
    if (name == QLatin1String("disconnect")) {
        int closed = 0;
        // keys() is a copy, which the loop needs: a disconnection may remove entries from
        // listening_ while it runs.
        for (QTcpSocket* listener : listening_.keys()) {
            // The sender is left connected even if it listens, so that it can get the "done"
            // reply.
            if (listener != socket && !listening_.value(listener).isEmpty()) {
                listener->disconnectFromHost();
                ++closed;
            }
        }
        log(QStringLiteral("dropped %1 listener connection(s)").arg(closed));
        reply(socket,
              {{QStringLiteral("event"), QStringLiteral("done")}, {QStringLiteral("closed"), closed}});
        return;
    }
    if (name == QLatin1String("status")) {
        QJsonObject counts;
        // A client listening to two devices is counted under both, so the sum can exceed the
        // number of connections.
        for (const QString& d : devices)
            counts.insert(d, int(listenersOf(d).size()));
        reply(socket,
              {{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("listeners"), counts}});
        return;
    }
    fail(QStringLiteral("unknown command \"%1\"").arg(name));
}

// Hands over the events that waited for this device, oldest first, and answers each one's sender.
void DeviceService::flushPending(const QString& device)
{
    for (int i = 0; i < pending_.size();) {
        // The index moves on only past entries that stay, since removal shifts the next one into
        // place. For card, finger, card and device "card", both card entries go and finger
        // remains.
        if (pending_[i].device != device) {
            ++i;
            continue;
        }
        const int delivered = deliver(device, pending_[i].line);
        log(QStringLiteral("a waiting %1 event -> %2 listener(s)").arg(device).arg(delivered));
        reply(pending_[i].requester,
              {{QStringLiteral("event"), QStringLiteral("sent")}, {QStringLiteral("delivered"), delivered}});
        // Stopped so that the timeout can't follow with a second reply saying 0 were delivered.
        pending_[i].timer->stop();
        pending_[i].timer->deleteLater();
        pending_.removeAt(i);
    }
}

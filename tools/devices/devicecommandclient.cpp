/*
 * Sends one JSON command over a fresh TCP connection and blocks until one line comes back or the
 * time is up.
 */
#include "devicecommandclient.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>

DeviceCommandClient::Result DeviceCommandClient::request(const QString& host, quint16 port,
                                                         const QJsonObject& command, int timeoutMs,
                                                         QJsonObject* answer, QString* error)
{
    // One deadline covers both connecting and waiting: if connecting takes 300 of 1000 ms, 700 ms
    // are left for the answer.
    QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
        *error =
            QStringLiteral("no device service at %1:%2 (%3)").arg(host).arg(port).arg(socket.errorString());
        return Unreachable;
    }
    socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    QByteArray buffer;
    while (!deadline.hasExpired()) {
        // False on a time-out and on a closed connection alike; both end as NoAnswer.
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        buffer.append(socket.readAll());
        // The answer may arrive in pieces, so reading goes on until a newline. A line that isn't a
        // JSON object still counts as Answered, with an empty *answer.
        const int end = buffer.indexOf('\n');
        if (end < 0)
            continue;
        *answer = QJsonDocument::fromJson(buffer.left(end)).object();
        socket.disconnectFromHost();
        return Answered;
    }
    *error = QStringLiteral("the device service at %1:%2 did not answer within %3 ms")
                 .arg(host)
                 .arg(port)
                 .arg(timeoutMs);
    return NoAnswer;
}

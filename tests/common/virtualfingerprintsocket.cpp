/*
 * Sends images and commands to a fingerprint reader's local socket. connectTo() must succeed
 * first; sendImage() and sendCommand() then build a message with the same two-integer header and
 * pass it to write(), which refuses to send on an unconnected socket.
 */
#include "virtualfingerprintsocket.h"

#include "testtimeout.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cstring>

bool VirtualFingerprintSocket::connectTo(const QString& path, int timeoutMs)
{
    close();
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (!deadline.hasExpired()) {
        if (QFile::exists(path)) {
            socket_.connectToServer(path);
            if (socket_.waitForConnected(500))
                return true;
            // Resets the socket so that the next round can connect again.
            socket_.abort();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

bool VirtualFingerprintSocket::sendImage(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const qint32 header[2] = {grey.width(), grey.height()};
    QByteArray bytes(reinterpret_cast<const char*>(header), sizeof header);
    // Copied row by row because QImage pads scan lines to four bytes: a width of 6 occupies 8, and
    // the padding must not be sent.
    for (int y = 0; y < grey.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
    return write(bytes);
}

bool VirtualFingerprintSocket::sendCommand(Command command, int argument)
{
    const qint32 header[2] = {qint32(command), argument};
    return write(QByteArray(reinterpret_cast<const char*>(header), sizeof header));
}

void VirtualFingerprintSocket::close()
{
    if (socket_.state() != QLocalSocket::UnconnectedState)
        socket_.abort();
}

bool VirtualFingerprintSocket::write(const QByteArray& bytes)
{
    if (socket_.state() != QLocalSocket::ConnectedState || socket_.write(bytes) != bytes.size())
        return false;
    // waitForBytesWritten() also returns false when nothing is left to write, so an empty buffer
    // counts as success.
    return socket_.waitForBytesWritten(5000) || socket_.bytesToWrite() == 0;
}

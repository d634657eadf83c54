#pragma once

#include <QImage>
#include <QLocalSocket>
#include <QString>

// The test side of libfprint's virtual image reader ("virtual_image", enabled by FP_VIRTUAL_IMAGE naming a
// Unix socket that the library listens on). Each message is two native 32-bit integers, then for an image
// width × height bytes of 8-bit grey: a finger placed on the reader. Negative first integers are the
// driver's commands (retry, error, unplug).
class VirtualFingerprintSocket
{
public:
    enum Command
    {
        Retry = -1,       // the reader asks for the finger again; argument: the FpDeviceRetry code
        Error = -2,       // the scan fails; argument: the FpDeviceError code
        FingerState = -3, // automatic finger detection on or off
        Unplug = -5       // the device is removed
    };

    // Connects to the socket, trying until the library listens on it or timeoutMs ends; events are processed
    // meanwhile so that the reader can open.
    bool connectTo(const QString& path, int timeoutMs = 10000);
    bool sendImage(const QImage& image);
    bool sendCommand(Command command, int argument);
    void close();

    QString errorString() const { return socket_.errorString(); }

private:
    bool write(const QByteArray& bytes);

    QLocalSocket socket_;
};

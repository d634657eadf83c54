#pragma once

#include "readerbackend.h"

#include <QByteArray>
#include <QString>

class QTimer;
struct _GObject;
struct _GAsyncResult;

// A fingerprint reader on this machine, through libfprint (any image reader the library drives).
//
// Settings of section [finger_reader]: "device" chooses the reader by its libfprint driver name ("elan",
// "virtual_image") or device id (empty: the first reader found); "reopen_ms" (3000, at least 100) is the
// retry period after a failure; "test_allow_virtual" (false) lets the library's virtual readers be used.
//
// start() opens the reader with the library's asynchronous calls and keeps capturing while running: every
// finger placed on it gives one imageCaptured(bytes), the image as an 8-bit grey BMP of the reader's size
// with its resolution in the header (500 dpi when the reader does not say). A scan the reader asks to repeat
// (finger too short, not centred) is only logged. Any other failure (no reader, unplugged, busy, protocol
// error) closes the device, is reported once per outage with readerError() and the reader is looked for and
// opened again every "reopen_ms" until it works or stop() is called.
//
// The library's callbacks run in GLib's default main context, which Qt's event loop runs on Linux; with an
// event dispatcher that does not, the backend iterates that context itself. Everything happens on the GUI
// thread.
class LibfprintFingerReaderBackend : public ReaderBackend
{
    Q_OBJECT
public:
    explicit LibfprintFingerReaderBackend(QObject* parent = nullptr);
    ~LibfprintFingerReaderBackend() override;

    void start() override;
    void stop() override;
    // "libfprint reader <device>" or "libfprint reader (first found)"; after opening, with the driver's name.
    QString description() const override;

    bool isCapturing() const { return capturing_; }

    // libfprint's virtual readers ("virtual_image", "virtual_device", ...): images from a socket, not a
    // finger. Refused unless [finger_reader] test_allow_virtual is true, which only tests set.
    static bool isVirtualDriver(const QString& driver);

    // A libfprint image (width × height bytes of 8-bit grey) as the BMP file the template plug-ins read.
    static QByteArray imageToBmp(const uchar* pixels, int width, int height, double pixelsPerMm);

signals:
    void imageCaptured(const QByteArray& image);
    void readerError(const QString& errorText);
    // The reader is waiting for a finger (tests wait for it before placing one).
    void capturingChanged(bool capturing);

private:
    struct Session;

    void open();
    void onOpened(Session* session, const QString& error);
    void capture();
    void onCaptured(Session* session, const QByteArray& image, bool retry, const QString& error);
    void fail(const QString& reason);
    void closeSession();
    void setCapturing(bool capturing);

    // GAsyncReadyCallbacks of the library's calls; `data` is the Session.
    static void openFinished(_GObject* source, _GAsyncResult* result, void* data);
    static void captureFinished(_GObject* source, _GAsyncResult* result, void* data);
    static void closeFinished(_GObject* source, _GAsyncResult* result, void* data);
    static void shutDown(Session* session);

    QString wanted_;
    QString opened_;
    int reopenMs_ = 3000;
    bool allowVirtual_ = false;
    bool running_ = false;
    bool capturing_ = false;
    bool failureReported_ = false;
    Session* session_ = nullptr;
    QTimer* reopenTimer_ = nullptr;
    QTimer* glibPump_ = nullptr;
};

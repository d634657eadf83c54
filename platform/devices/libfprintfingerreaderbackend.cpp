/*
 * Keeps a fingerprint reader open through libfprint and turns its scans into BMP images. open()
 * picks a device and starts an asynchronous open; openFinished() leads to onOpened() and
 * capture(), and captureFinished() to onCaptured(), which emits the image and captures again.
 * Errors other than a request to repeat the scan end in fail(), which closes the session and sets
 * the timer for the next open(). session_ is the session in use; once let go, a session has no
 * owner and is closed and freed by the callbacks alone.
 */
#include "libfprintfingerreaderbackend.h"

// GLib's headers use "signals" as a member name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <fprint.h>
#pragma pop_macro("signals")

#include "settingshandler.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <cstring>

namespace {

// Readers that do not state their resolution are taken as the common 500 dpi.
constexpr double defaultPixelsPerMm = 500.0 / 25.4;

// Takes over the error and frees it. The pointer is passed by value, so the caller's copy must not
// be used afterwards. Null gives "unknown error".
QString takeError(GError* error)
{
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    // The library's messages end in a full stop; ours go on after them.
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

// One opening of the reader: the library's objects and the call under way. When the backend lets go of it
// during a call (stop, failure, destruction), the call's callback closes the device and frees the session.
struct LibfprintFingerReaderBackend::Session
{
    // Null once the backend has let go of the session or was destroyed; the callbacks check it
    // before they touch the backend.
    QPointer<LibfprintFingerReaderBackend> owner;
    FpContext* context = nullptr;
    FpDevice* device = nullptr;
    GCancellable* cancellable = nullptr;
    // While this is set the library holds the session as callback data, so it must not be deleted.
    bool busy = false; // an open or a capture is under way
    bool opened = false;

    // The members may be null: open() deletes a session that has only a context when no device was
    // chosen.
    ~Session()
    {
        if (cancellable)
            g_object_unref(cancellable);
        if (device)
            g_object_unref(device);
        if (context)
            g_object_unref(context);
    }
};

LibfprintFingerReaderBackend::LibfprintFingerReaderBackend(QObject* parent)
    : ReaderBackend(parent)
    , reopenTimer_(new QTimer(this))
{
    auto* settings = SettingsHandler::getInstance();
    const QString section = QStringLiteral("finger_reader");
    wanted_ = settings->value(section, QStringLiteral("device"), QString()).toString().trimmed();
    // Text that is not a number gives 0 from toInt() and so ends up as 100 ms too.
    reopenMs_ = qMax(100, settings->value(section, QStringLiteral("reopen_ms"), 3000).toInt());
    allowVirtual_ = settings->value(section, QStringLiteral("test_allow_virtual"), false).toBool();
    reopenTimer_->setSingleShot(true);
    connect(reopenTimer_, &QTimer::timeout, this, &LibfprintFingerReaderBackend::open);

    // Qt's GLib event dispatcher runs GLib's default context; any other dispatcher needs it iterated.
    auto* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
        glibPump_ = new QTimer(this);
        glibPump_->setInterval(10);
        // FALSE keeps an iteration from blocking Qt's event loop; the loop ends when no source is
        // ready.
        connect(glibPump_, &QTimer::timeout, this, [] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        });
    }
}

LibfprintFingerReaderBackend::~LibfprintFingerReaderBackend()
{
    running_ = false;
    // A session with a call under way outlives this object; its callback then finds no owner and
    // cleans up.
    closeSession();
}

void LibfprintFingerReaderBackend::start()
{
    if (running_)
        return;
    running_ = true;
    // A new start counts as a new outage, so its first failure is reported again.
    failureReported_ = false;
    if (glibPump_)
        glibPump_->start();
    open();
}

void LibfprintFingerReaderBackend::stop()
{
    // glibPump_ is left running, as the callbacks that close the device and free the session still
    // need the context iterated. The signal from setCapturing() goes out last, when the session
    // and the timer are already dealt with.
    running_ = false;
    reopenTimer_->stop();
    closeSession();
    setCapturing(false);
}

QString LibfprintFingerReaderBackend::description() const
{
    // opened_ is kept when a session closes, so later failure messages still name the reader
    // chosen last.
    if (!opened_.isEmpty())
        return QStringLiteral("libfprint reader %1").arg(opened_);
    if (wanted_.isEmpty())
        return QStringLiteral("libfprint reader (first found)");
    return QStringLiteral("libfprint reader \"%1\"").arg(wanted_);
}

bool LibfprintFingerReaderBackend::isVirtualDriver(const QString& driver)
{
    return driver.startsWith(QLatin1String("virtual_"));
}

QByteArray LibfprintFingerReaderBackend::imageToBmp(const uchar* pixels, int width, int height,
                                                    double pixelsPerMm)
{
    if (!pixels || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads its lines to 4 bytes: a width of 130 takes 132 bytes
    // per line, while the source has no padding. The caller guarantees width × height bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + size_t(y) * size_t(width), size_t(width));
    // BMP stores dots per metre: 500 dpi is 19.685 dots per mm, hence 19685.
    const int dotsPerMeter = qRound((pixelsPerMm > 0 ? pixelsPerMm : defaultPixelsPerMm) * 1000.0);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        return {};
    return bytes;
}

void LibfprintFingerReaderBackend::open()
{
    closeSession();
    // Needed although stop() stops the timer: fail() starts it after emitting readerError(), so a
    // receiver that calls stop() there can still be followed by a timeout.
    if (!running_)
        return;
    auto* session = new Session;
    session->owner = this;
    // A new context each time: the library lists its devices once per context, and an unplugged reader
    // (or a restarted virtual one) is only found again by a fresh listing.
    session->context = fp_context_new();
    GPtrArray* devices = fp_context_get_devices(session->context);
    FpDevice* chosen = nullptr;
    QStringList found;
    QStringList refused;
    for (guint i = 0; devices && i < devices->len; ++i) {
        auto* device = FP_DEVICE(g_ptr_array_index(devices, i));
        const QString driver = QString::fromUtf8(fp_device_get_driver(device));
        const QString id = QString::fromUtf8(fp_device_get_device_id(device));
        found.append(driver);
        // The first match wins, and a refused virtual reader does not end the search: with no
        // "device" set and the list virtual_image, elan, the first is refused and elan is chosen.
        if (chosen || !(wanted_.isEmpty() || wanted_ == driver || wanted_ == id))
            continue;
        // The library's virtual readers take their "fingers" from a socket or a file that any program of this
        // user can feed: a guard's sign-in from there needs no finger at all.
        if (isVirtualDriver(driver) && !allowVirtual_) {
            refused.append(driver);
            continue;
        }
        chosen = device;
    }
    if (!chosen) {
        // This session never became session_, so closeSession() in fail() would not free it. The
        // names in found and refused are copies and outlive the context.
        delete session;
        if (!refused.isEmpty())
            fail(QStringLiteral("libfprint's virtual reader %1 is refused: it reads no finger "
                                "([finger_reader] test_allow_virtual is for tests only)")
                     .arg(refused.join(QStringLiteral(", "))));
        else
            fail(found.isEmpty() ? QStringLiteral("no fingerprint reader found")
                                 : QStringLiteral("no such fingerprint reader (found: %1)")
                                       .arg(found.join(QStringLiteral(", "))));
        return;
    }
    // The list belongs to the context, so the session takes its own reference, released in its
    // destructor.
    session->device = FP_DEVICE(g_object_ref(chosen));
    session->cancellable = g_cancellable_new();
    // busy and session_ are set before the call, because openFinished() relies on both to
    // recognise the session.
    session->busy = true;
    session_ = session;
    opened_ = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(fp_device_get_driver(chosen)),
                                            QString::fromUtf8(fp_device_get_name(chosen)));
    fp_device_open(session->device, session->cancellable, &LibfprintFingerReaderBackend::openFinished,
                   session);
}

void LibfprintFingerReaderBackend::onOpened(Session* session, const QString& error)
{
    if (!error.isEmpty()) {
        fail(QStringLiteral("cannot open it: %1").arg(error));
        return;
    }
    // The device is open at this point, so fail() leads to a proper close rather than a plain
    // delete.
    if (!fp_device_has_feature(session->device, FP_DEVICE_FEATURE_CAPTURE)) {
        fail(QStringLiteral("it gives no images (a match-on-chip reader)"));
        return;
    }
    if (failureReported_)
        qInfo().noquote() << "finger reader:" << description() << "is open again";
    else
        qInfo().noquote() << "finger reader:" << description() << "is open";
    // Cleared only after a successful open: failed retries in between stay silent, and the next
    // failure is reported again.
    failureReported_ = false;
    capture();
}

void LibfprintFingerReaderBackend::capture()
{
    if (!running_ || !session_ || !session_->opened)
        return;
    session_->busy = true;
    // TRUE makes the library wait for a finger, so the call may stay under way until it is
    // cancelled.
    fp_device_capture(session_->device, TRUE, session_->cancellable,
                      &LibfprintFingerReaderBackend::captureFinished, session_);
    // Emitted after the call has begun, so a receiver that calls stop() finds a busy session and
    // cancels it.
    setCapturing(true);
}

void LibfprintFingerReaderBackend::onCaptured(Session* session, const QByteArray& image, bool retry,
                                              const QString& error)
{
    setCapturing(false);
    if (!image.isEmpty()) {
        emit imageCaptured(image);
        // A receiver may have stopped the reader.
        if (session_ == session)
            capture();
        return;
    }
    // The device stays open and the outage state is untouched, as only the scan has to be
    // repeated.
    if (retry) {
        qInfo().noquote() << "finger reader:" << description() << "asks for the finger again:" << error;
        capture();
        return;
    }
    fail(error);
}

void LibfprintFingerReaderBackend::fail(const QString& reason)
{
    closeSession();
    setCapturing(false);
    // running_ may have changed just above, when a receiver of capturingChanged() called stop().
    if (!running_)
        return;
    if (!failureReported_) {
        failureReported_ = true;
        const QString text =
            QStringLiteral("%1: %2; retrying every %3 ms").arg(description(), reason).arg(reopenMs_);
        qWarning().noquote() << "finger reader:" << text;
        emit readerError(text);
    }
    reopenTimer_->start(reopenMs_);
}

void LibfprintFingerReaderBackend::closeSession()
{
    if (!session_)
        return;
    Session* session = session_;
    // Detached before shutDown(), so that a callback still to come treats the session as abandoned
    // and doesn't report to the backend.
    session_ = nullptr;
    session->owner = nullptr;
    shutDown(session);
}

void LibfprintFingerReaderBackend::setCapturing(bool capturing)
{
    if (capturing_ == capturing)
        return;
    capturing_ = capturing;
    emit capturingChanged(capturing);
}

// Can run twice for one session. Called during an open or a capture it only cancels; the callback
// then clears busy and calls it again, and this time the device is closed, or the session deleted
// if it never opened.
void LibfprintFingerReaderBackend::shutDown(Session* session)
{
    g_cancellable_cancel(session->cancellable);
    if (session->busy)
        return; // the call's callback comes back here
    if (!session->opened) {
        delete session;
        return;
    }
    // From here on closeFinished() alone is responsible for the session.
    session->opened = false;
    // The close must not be cancelled: a fresh cancellable-free call that frees the session when done.
    fp_device_close(session->device, nullptr, &LibfprintFingerReaderBackend::closeFinished, session);
}

void LibfprintFingerReaderBackend::openFinished(_GObject* source, _GAsyncResult* result, void* data)
{
    auto* session = static_cast<Session*>(data);
    GError* error = nullptr;
    const bool ok = fp_device_open_finish(FP_DEVICE(source), result, &error);
    session->busy = false;
    // An open may succeed although it was cancelled; opened then makes shutDown() close the device
    // again.
    session->opened = ok;
    LibfprintFingerReaderBackend* owner = session->owner;
    if (!owner || owner->session_ != session) {
        // takeError() is not reached on this path, so the error is freed here.
        g_clear_error(&error);
        shutDown(session);
        return;
    }
    owner->onOpened(session, ok ? QString() : takeError(error));
}

void LibfprintFingerReaderBackend::captureFinished(_GObject* source, _GAsyncResult* result, void* data)
{
    auto* session = static_cast<Session*>(data);
    GError* error = nullptr;
    FpImage* image = fp_device_capture_finish(FP_DEVICE(source), result, &error);
    session->busy = false;
    LibfprintFingerReaderBackend* owner = session->owner;
    if (!owner || owner->session_ != session) {
        g_clear_error(&error);
        // The capture may have finished before the cancellation took effect; the image is ours and
        // has to be released.
        if (image)
            g_object_unref(image);
        shutDown(session);
        return;
    }
    if (image) {
        gsize length = 0;
        const guchar* pixels = fp_image_get_data(image, &length);
        const int width = int(fp_image_get_width(image));
        const int height = int(fp_image_get_height(image));
        QByteArray bytes;
        // The pixels belong to the image, so the BMP is made before the image is released. The
        // product is taken in gsize, as two ints could overflow.
        if (pixels && length >= gsize(width) * gsize(height))
            bytes = imageToBmp(pixels, width, height, fp_image_get_ppmm(image));
        g_object_unref(image);
        if (bytes.isEmpty()) {
            // Passed on as a retry, so an unusable image leads to another capture and not to
            // closing the reader.
            owner->onCaptured(session, {}, true, QStringLiteral("an empty or unreadable image"));
            return;
        }
        owner->onCaptured(session, bytes, false, {});
        return;
    }
    // Worked out before takeError(), which frees the error.
    const bool retry = error && error->domain == FP_DEVICE_RETRY;
    owner->onCaptured(session, {}, retry, takeError(error));
}

void LibfprintFingerReaderBackend::closeFinished(_GObject* source, _GAsyncResult* result, void* data)
{
    auto* session = static_cast<Session*>(data);
    GError* error = nullptr;
    // A failed close is only logged and the session is freed either way. The backend may no longer
    // exist, so nothing of it is used here.
    if (!fp_device_close_finish(FP_DEVICE(source), result, &error))
        qInfo().noquote() << "finger reader: closing the device:" << takeError(error);
    delete session;
}

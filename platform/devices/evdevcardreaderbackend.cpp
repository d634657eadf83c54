/*
 * Turns the key presses of a Linux input device into card numbers. openDevice() opens the
 * descriptor and a notifier calls onReadable(), which gathers bytes in pending_, cuts them into
 * whole events and hands key presses to onKey(), where digits_ grows until Enter. Failures to open
 * or read go to failAndRetry(). closeDevice() drops the notifier, the descriptor and both buffers,
 * so half a number from one opening can't run into the next.
 */
#include "evdevcardreaderbackend.h"

#include "settingshandler.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
const QString readerSection = QStringLiteral("card_reader");
// 18 digits reach at most 999999999999999999, which fits a signed 64-bit number
// (9223372036854775807); 19 digits could overflow toLongLong().
constexpr int maxDigits = 18;
} // namespace

EvdevCardReaderBackend::EvdevCardReaderBackend(QObject* parent)
    : ReopeningCardReaderBackend(parent)
{
    SettingsHandler* settings = SettingsHandler::getInstance();
    devicePath_ = settings->value(readerSection, QStringLiteral("device"), QString()).toString();
    cardType_ = Varo::VaroCardType(
        settings->value(readerSection, QStringLiteral("card_type"), int(Varo::EmMarineCard)).toInt());
    grab_ = settings->value(readerSection, QStringLiteral("grab"), true).toBool();
}

EvdevCardReaderBackend::~EvdevCardReaderBackend()
{
    // Has to happen in this destructor: once it ends, virtual calls from the base class no longer
    // reach this closeDevice().
    stop();
}

QString EvdevCardReaderBackend::description() const
{
    return QStringLiteral("input device %1").arg(devicePath_);
}

void EvdevCardReaderBackend::closeDevice()
{
    // The notifier goes before the descriptor is closed, since it must not watch a number the
    // system may hand out again.
    if (notifier_) {
        notifier_->setEnabled(false);
        delete notifier_;
        notifier_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    pending_.clear();
    digits_.clear();
}

void EvdevCardReaderBackend::openDevice()
{
    closeDevice();
    if (devicePath_.isEmpty()) {
        failAndRetry(QStringLiteral("no \"device\" set in [card_reader]"));
        return;
    }
    fd_ = ::open(devicePath_.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        failAndRetry(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // A refused grab is not fatal, reading goes on without it. The kernel ends the grab when the
    // descriptor is closed.
    if (grab_ && ::ioctl(fd_, EVIOCGRAB, 1) != 0)
        qWarning().noquote() << "card reader:" << description()
                             << "can't be taken exclusively:" << QString::fromLocal8Bit(std::strerror(errno))
                             << "; its digits may also reach the focused window";
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EvdevCardReaderBackend::onReadable);
    deviceOpened();
}

void EvdevCardReaderBackend::onReadable()
{
    char chunk[sizeof(input_event) * 64];
    // Reads until the device has nothing more; O_NONBLOCK makes that last read fail with EAGAIN
    // instead of blocking the thread.
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof(chunk));
        if (n > 0) {
            pending_.append(chunk, int(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0 && errno == EINTR)
            continue;
        failAndRetry(n == 0 ? QStringLiteral("the device was closed")
                            : QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const int size = int(sizeof(input_event));
    int offset = 0;
    // Only whole events are taken, the rest waits for the next call: with events of 24 bytes, 60
    // pending bytes give two events and leave 12.
    while (pending_.size() - offset >= size) {
        input_event event;
        // Copied, because the bytes at this offset need not be aligned for an input_event.
        std::memcpy(&event, pending_.constData() + offset, sizeof(event));
        offset += size;
        // Value 1 is a press; releases (0) and auto-repeat (2) are skipped, so a held key counts
        // once.
        if (event.type == EV_KEY && event.value == 1)
            onKey(event.code);
    }
    pending_.remove(0, offset);
}

// The key codes don't follow the digits (KEY_0 comes after KEY_9, the keypad runs in rows from 7),
// so they are listed rather than calculated.
int EvdevCardReaderBackend::digitOfKey(int code)
{
    switch (code) {
    case KEY_1:
    case KEY_KP1:
        return 1;
    case KEY_2:
    case KEY_KP2:
        return 2;
    case KEY_3:
    case KEY_KP3:
        return 3;
    case KEY_4:
    case KEY_KP4:
        return 4;
    case KEY_5:
    case KEY_KP5:
        return 5;
    case KEY_6:
    case KEY_KP6:
        return 6;
    case KEY_7:
    case KEY_KP7:
        return 7;
    case KEY_8:
    case KEY_KP8:
        return 8;
    case KEY_9:
    case KEY_KP9:
        return 9;
    case KEY_0:
    case KEY_KP0:
        return 0;
    default:
        return -1;
    }
}

void EvdevCardReaderBackend::onKey(int code)
{
    if (code == KEY_ENTER || code == KEY_KPENTER) {
        if (digits_.isEmpty())
            return;
        if (digits_.size() > maxDigits) {
            qWarning().noquote() << "card reader:" << description() << ":" << digits_.size()
                                 << "digits are too many for a card number; ignored";
        } else {
            // Leading zeros are lost in the conversion: 0012345 is reported as 12345.
            emit cardRead(digits_.toLongLong(), cardType_, QString());
        }
        digits_.clear();
        return;
    }
    // Modifier keys that some readers press around the digits do not break the number.
    if (code == KEY_LEFTSHIFT || code == KEY_RIGHTSHIFT || code == KEY_NUMLOCK)
        return;
    const int digit = digitOfKey(code);
    if (digit < 0) {
        if (!digits_.isEmpty())
            qWarning().noquote() << "card reader:" << description() << ": key" << code
                                 << "inside a card number; the number is dropped";
        digits_.clear();
        return;
    }
    digits_.append(QChar(u'0' + digit));
}

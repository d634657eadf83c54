/*
 * Carries a signal from handler context into the Qt event loop through a process-wide socket pair.
 * The handler writes the signal number as one byte, the notifier wakes on the other end, and
 * onActivated() reads the byte and emits the Qt signal. The pair must exist before the handlers
 * are installed and outlive them.
 */
#include "unixsignalwatcher.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Index 0 is the handler's writing end, index 1 the notifier's reading end; -1 means that no
// watcher holds the pair.
int signalSockets[2] = {-1, -1};

void onUnixSignal(int signalNumber)
{
    // The handler can interrupt code that is about to read errno, so write() must not leave its
    // own value there.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

bool installHandler(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

void restoreDefault(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}
} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject* parent)
    : QObject(parent)
{
    // A second watcher stops here with a null m_notifier, so its destructor leaves the first one's
    // sockets alone.
    if (signalSockets[0] >= 0) {
        qWarning() << "termination signals are already watched";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qWarning() << "cannot watch termination signals: socketpair failed, errno" << errno;
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    ::fcntl(signalSockets[0], F_SETFL, ::fcntl(signalSockets[0], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::onActivated);
    if (!installHandler(SIGTERM) || !installHandler(SIGINT))
        qWarning() << "cannot install the handlers of SIGTERM and SIGINT, errno" << errno;
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (!m_notifier)
        return;
    // Handlers go before the sockets close; otherwise a late signal would write to a closed or
    // reused descriptor.
    restoreDefault(SIGTERM);
    restoreDefault(SIGINT);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void UnixSignalWatcher::onActivated()
{
    unsigned char byte = 0;
    if (::read(signalSockets[1], &byte, 1) != 1)
        return;
    qInfo() << "signal" << int(byte) << "received, closing the program";
    emit terminationRequested(int(byte));
}

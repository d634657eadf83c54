/*
 * Binds an IPv4 loopback socket without listening on it and reads back which port it got; port_ is
 * set only after every step has worked.
 */
#include "freeport.h"

#include <QDebug>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FreePort::FreePort(quint16 wanted)
{
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        qWarning() << "no socket for a free port:" << qt_error_string(errno);
        return;
    }
    const int reuse = 1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(wanted);
    socklen_t length = sizeof(address);
    // SO_REUSEADDR counts only when set before bind(). getsockname() then replaces a wanted 0 with
    // the port the kernel chose.
    if (::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        qWarning() << "no free loopback port" << wanted << qt_error_string(errno);
        release();
        return;
    }
    port_ = ntohs(address.sin_port);
}

FreePort::~FreePort()
{
    release();
}

void FreePort::release()
{
    if (socket_ >= 0)
        ::close(socket_);
    // Makes a second release() harmless: the descriptor number may belong to another file by then.
    socket_ = -1;
}

#pragma once

#include <QtGlobal>

// A loopback TCP port held for a test. The port is bound (with SO_REUSEADDR) but not listening, so:
//   - the kernel gives it to no one binding port 0 (a test running beside this one under ctest -j, or the
//     servers that test starts), so two tests never share it;
//   - a connection to it is refused, which is what a test needs for "a port where nobody answers";
//   - a server that a test starts on it, in this process or another, can still listen there: Qt's servers
//     (QTcpServer, QWebSocketServer, QHttpServer) bind with SO_REUSEADDR too, and a bound socket that is not
//     listening does not stand in their way.
// Keep the object for as long as the port is in use (until the program under test has taken it, at least).
class FreePort
{
public:
    // Any free port, or the one given (a port a server of the test has just let go, to keep it for its
    // restart); port() is 0 when the system gave none.
    explicit FreePort(quint16 wanted = 0);
    ~FreePort();
    FreePort(const FreePort&) = delete;
    FreePort& operator=(const FreePort&) = delete;

    quint16 port() const { return port_; }
    bool isHeld() const { return socket_ >= 0; }
    // Lets the port go; port() still says which one it was.
    void release();

private:
    int socket_ = -1;
    quint16 port_ = 0;
};

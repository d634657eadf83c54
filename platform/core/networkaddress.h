#pragma once

#include <QString>
#include <QUrl>

// Whether a peer is on this PC. Data to a peer elsewhere crosses the post's network, where others may read or
// change it unless TLS protects it.
class NetworkAddress
{
public:
    // "localhost" (any letter case, with or without a trailing dot) or a loopback address (127.0.0.0/8, ::1,
    // ::ffff:127.x.x.x). Names are not looked up: a name that only resolves to this PC counts as elsewhere.
    static bool isLoopbackHost(const QString& host);
    // A "ws" or "http" address of a host that is not on this PC: readable and changeable on the way.
    static bool isPlainRemote(const QUrl& url);
};

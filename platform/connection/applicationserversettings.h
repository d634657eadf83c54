#pragma once

#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QVariant>

// Where the application server is: section [application_server] of the workstation's local settings.
class ApplicationServerSettings
{
public:
    static QUrl websocketUrl();
    static QUrl httpUrl();
    // Bounds of an HTTP request, in ms: a read (details, lists, checks) and a write (a step that changes
    // something on the server). A server may take its time; these say how long the workstation waits.
    static int readTimeoutMs();
    static int writeTimeoutMs();

    // "ca_file": PEM certificates of the installation's own certificate authority. Empty when not set.
    static QString caFile();
    // The TLS settings of every connection to the server (the WebSocket and the HTTP owner); the peer's
    // certificate is always checked. With caFile() only its certificates are trusted, instead of the system's
    // authorities. A file that gives no certificate is logged once per path and the system's authorities
    // apply.
    // Thread-safe (the WebSocket opens in the connection's thread).
    static QSslConfiguration sslConfiguration();
    // Logs a warning for each plain (ws://, http://) address that leads off this PC; returns how many.
    static int warnAboutPlainAddresses(const QList<QUrl>& urls);

    static constexpr int defaultReadTimeoutMs = 15000;
    static constexpr int defaultWriteTimeoutMs = 60000;

    static const QString section;

private:
    static QVariant localValue(const QString& key, const QVariant& defaultValue);
};

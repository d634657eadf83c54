#pragma once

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

    static constexpr int defaultReadTimeoutMs = 15000;
    static constexpr int defaultWriteTimeoutMs = 60000;

    static const QString section;

private:
    static QVariant localValue(const QString& key, const QVariant& defaultValue);
};

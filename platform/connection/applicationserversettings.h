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

    static const QString section;

private:
    static QVariant localValue(const QString& key, const QVariant& defaultValue);
};

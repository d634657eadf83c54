#include "applicationserversettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

const QString ApplicationServerSettings::section = QStringLiteral("application_server");

QUrl ApplicationServerSettings::websocketUrl()
{
    return QUrl(
        localValue(QStringLiteral("websocket_url"), QStringLiteral("ws://127.0.0.1:8787/")).toString());
}

QUrl ApplicationServerSettings::httpUrl()
{
    return QUrl(localValue(QStringLiteral("http_url"), QStringLiteral("http://127.0.0.1:8788/")).toString());
}

QVariant ApplicationServerSettings::localValue(const QString& key, const QVariant& defaultValue)
{
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config/settings.ini"));
    QSettings settings(path, QSettings::IniFormat);
    return settings.value(section + QLatin1Char('/') + key, defaultValue);
}

#include "applicationserversettings.h"

#include "settingshandler.h"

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

namespace {
int positive(const QVariant& value, int fallback)
{
    bool ok = false;
    const int ms = value.toInt(&ok);
    return ok && ms > 0 ? ms : fallback;
}
} // namespace

int ApplicationServerSettings::readTimeoutMs()
{
    return positive(localValue(QStringLiteral("read_timeout_ms"), defaultReadTimeoutMs),
                    defaultReadTimeoutMs);
}

int ApplicationServerSettings::writeTimeoutMs()
{
    return positive(localValue(QStringLiteral("write_timeout_ms"), defaultWriteTimeoutMs),
                    defaultWriteTimeoutMs);
}

QVariant ApplicationServerSettings::localValue(const QString& key, const QVariant& defaultValue)
{
    return SettingsHandler::getInstance()->value(section, key, defaultValue);
}

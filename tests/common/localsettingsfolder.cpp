/*
 * Keeps a test's configuration in a temporary folder and rewrites files there, reloading the
 * settings store after each write that succeeds.
 */
#include "localsettingsfolder.h"

#include "info.h"
#include "settingshandler.h"

#include <QDir>
#include <QFile>

bool LocalSettingsFolder::initialize()
{
    if (!dir_.isValid() || !QDir(dir_.path()).mkpath(QStringLiteral("config")))
        return false;
    ks::config::Info::pathInitialize(dir_.filePath(QStringLiteral("config")));
    SettingsHandler::initialize(dir_.path());
    return true;
}

bool LocalSettingsFolder::write(const QByteArray& text, const QString& fileName)
{
    QFile file(dir_.filePath(QStringLiteral("config/") + fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    // Closing flushes the buffered bytes, so the reload below reads the complete new text.
    file.close();
    SettingsHandler::getInstance()->reload();
    return true;
}

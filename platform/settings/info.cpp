/*
 * Keeps the folder path in one mutex-guarded string, where empty means that no folder was set.
 */
#include "info.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace ks::config {

namespace {
QMutex pathMutex;
QString configPath;
} // namespace

void Info::pathInitialize(const QString& dir)
{
    // Made absolute at once, so a later change of the working directory does not move the folder.
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    QMutexLocker locker(&pathMutex);
    configPath = clean;
}

QString Info::path()
{
    {
        QMutexLocker locker(&pathMutex);
        if (!configPath.isEmpty())
            return configPath;
    }
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/config"));
}

bool Info::isInitialized()
{
    QMutexLocker locker(&pathMutex);
    return !configPath.isEmpty();
}

QString Info::filePath(const QString& fileName)
{
    // A fileName that is already absolute comes back without the folder in front.
    return QDir(path()).absoluteFilePath(fileName);
}

} // namespace ks::config

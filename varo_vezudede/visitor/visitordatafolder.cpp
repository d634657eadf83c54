#include "visitordatafolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <unistd.h>

namespace {
const QString runPrefix = QStringLiteral("run-");
const QString lockSuffix = QStringLiteral(".lock");
constexpr QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// This run's lock, held until the application object goes; then the run's folder goes with it.
QLockFile* runLock = nullptr;
QString runFolder;

bool isOwnFolder(const QFileInfo& info)
{
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid();
}

void removeRunFolder()
{
    if (!runFolder.isEmpty())
        QDir(runFolder).removeRecursively();
    runFolder.clear();
    delete runLock;
    runLock = nullptr;
}
} // namespace

QString VisitorDataFolder::rootPath()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("varo-visitor-%1").arg(::geteuid()));
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink() && !QDir().mkdir(path, ownerOnly)) {
        qWarning().noquote() << QStringLiteral("visitor data folder %1 cannot be made").arg(path);
        return QString();
    }
    info.refresh();
    // Made by someone else, or a link planted in its place: nothing of a visitor goes there.
    if (!isOwnFolder(info)) {
        qCritical().noquote()
            << QStringLiteral("visitor data folder %1 is not this user's own folder: not used").arg(path);
        return QString();
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((info.permissions() & others) && !QFile::setPermissions(path, ownerOnly)) {
        qCritical().noquote()
            << QStringLiteral("visitor data folder %1 is open to others and cannot be closed: not used")
                   .arg(path);
        return QString();
    }
    return path;
}

QString VisitorDataFolder::runPath()
{
    if (!runFolder.isEmpty() && QFileInfo(runFolder).isDir())
        return runFolder;
    const QString root = rootPath();
    if (root.isEmpty())
        return QString();
    const QString name = runPrefix + QString::number(QCoreApplication::applicationPid());
    const QString path = QDir(root).filePath(name);
    if (!runLock) {
        // The lock first: a program starting meanwhile must never see this folder without its lock.
        auto lock = std::make_unique<QLockFile>(path + lockSuffix);
        lock->setStaleLockTime(0);
        // A lock in this process's own number that this process has not taken: an earlier run's (numbers
        // come round again after a reboot), which would otherwise look alive.
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock->getLockInfo(&pid, &host, &application) && pid == QCoreApplication::applicationPid())
            QFile::remove(path + lockSuffix);
        if (!lock->tryLock(0)) {
            qWarning().noquote() << QStringLiteral("visitor data folder %1 cannot be locked (%2)")
                                        .arg(path)
                                        .arg(int(lock->error()));
            return QString();
        }
        runLock = lock.release();
        qAddPostRoutine(removeRunFolder);
        // An earlier process of the same number left it: it is ours now, and empty.
        QDir(path).removeRecursively();
    }
    if (!QDir().mkdir(path, ownerOnly) && !isOwnFolder(QFileInfo(path))) {
        qWarning().noquote() << QStringLiteral("visitor data folder %1 cannot be made").arg(path);
        return QString();
    }
    runFolder = path;
    return runFolder;
}

std::unique_ptr<QTemporaryDir> VisitorDataFolder::makeFolder(const QString& purpose)
{
    const QString run = runPath();
    if (!run.isEmpty()) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir(run).filePath(purpose + QStringLiteral("-XXXXXX")));
        if (folder->isValid())
            return folder;
        qWarning().noquote() << QStringLiteral("visitor data folder for %1 cannot be made in %2 (%3)")
                                    .arg(purpose, run, folder->errorString());
    }
    qWarning().noquote() << QStringLiteral(
                                "visitor data for %1 goes to a private temporary folder that a crash would "
                                "leave behind")
                                .arg(purpose);
    return std::make_unique<QTemporaryDir>();
}

int VisitorDataFolder::removeLeftovers()
{
    const QString root = rootPath();
    if (root.isEmpty())
        return 0;
    // This run's folder first: it takes over one that an earlier process of the same number left.
    runPath();
    const QDir dir(root);
    QSet<QString> runs;
    const QStringList folders =
        dir.entryList({runPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : folders)
        runs.insert(name);
    const QStringList locks = dir.entryList({runPrefix + QStringLiteral("*") + lockSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : locks)
        runs.insert(name.chopped(lockSuffix.size()));
    int removed = 0;
    for (const QString& name : std::as_const(runs)) {
        const QString path = dir.filePath(name);
        if (path == runFolder)
            continue;
        QLockFile lock(path + lockSuffix);
        lock.setStaleLockTime(0);
        // Held by a living process: a program running beside us (another installation) keeps its folder.
        if (!lock.tryLock(0))
            continue;
        const QFileInfo info(path);
        if (info.isSymLink())
            QFile::remove(path);
        else if (info.exists())
            QDir(path).removeRecursively();
        lock.unlock();
        ++removed;
    }
    if (removed > 0)
        qInfo().noquote()
            << QStringLiteral("visitor data of %1 earlier run(s) removed from %2").arg(removed).arg(root);
    return removed;
}

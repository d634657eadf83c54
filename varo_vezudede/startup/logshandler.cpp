#include "logshandler.h"

#include "programinfo.h"
#include "varoclock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const messagePattern =
    "[%{time hh:mm:ss.zzz}] %{if-debug}[D]%{endif}%{if-info}* [I]%{endif}%{if-warning}! [W]%{endif}"
    "%{if-critical}!!! [C]%{endif}%{if-fatal}!!! [F]%{endif}: %{function}:%{line}:%{if-category}%{category} :"
    "%{endif} %{message}";

QMutex baseDirectoryMutex;
QString baseDirectory;
} // namespace

QString logsBaseDirectory()
{
    QMutexLocker locker(&baseDirectoryMutex);
    return baseDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : baseDirectory;
}

void setLogsBaseDirectory(const QString& directory)
{
    QMutexLocker locker(&baseDirectoryMutex);
    baseDirectory = directory;
}

void initLogsHandler()
{
    qSetMessagePattern(QString::fromLatin1(messagePattern));
    qInstallMessageHandler(ksMessageHandler);
    qInfo() << QByteArray(100, '-').constData();
    qInfo() << "New program session started on " << QDateTime::currentDateTime().toString(Qt::TextDate)
            << " ...";
    qInfo() << "Program version: " << ProgramInfo::version()
            << ", assembly date: " << ProgramInfo::compileDate() << " " << ProgramInfo::compileTime();
}

void ksMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    if (type == QtDebugMsg)
        return;
    writeLogMessage(qFormatLogMessage(type, context, text));
}

namespace {
void sayOnStandardOutput(const QString& text)
{
    std::fprintf(stdout, "%s \r\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// A line of the log's own, in the records' pattern.
QByteArray ownRecord(const QString& text)
{
    const QMessageLogContext context(__FILE__, __LINE__, "writeLogMessage", "default");
    return (qFormatLogMessage(QtWarningMsg, context, text) + QStringLiteral("\r\n")).toUtf8();
}

// Today's file for appending, created readable by the program's group only. A symbolic link or anything but a
// plain file in its place is refused: whoever may write into the folder must not make the program write
// through it into another file (or block on a pipe). -1 when refused or impossible, said on standard output.
int openDayFile(const QString& path, qint64* size)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0640);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            sayOnStandardOutput(
                QStringLiteral("log file %1 is a symbolic link; nothing is written through it").arg(path));
        else if (error == ENXIO) // a pipe nobody reads
            sayOnStandardOutput(
                QStringLiteral("log file %1 is not a plain file; nothing is written to it").arg(path));
        else
            sayOnStandardOutput(QStringLiteral("log file %1 cannot be opened: %2")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        sayOnStandardOutput(
            QStringLiteral("log file %1 is not a plain file; nothing is written to it").arg(path));
        return -1;
    }
    *size = status.st_size;
    return fd;
}

qint64 dayBound = defaultLogsDayBound;
// The day's file that reached its bound, and the records dropped from it since.
QString boundFile;
qint64 droppedRecords = 0;
} // namespace

qint64 logsDayBound()
{
    QMutexLocker locker(&baseDirectoryMutex);
    return dayBound;
}

void setLogsDayBound(qint64 bytes)
{
    QMutexLocker locker(&baseDirectoryMutex);
    dayBound = bytes;
}

void writeLogMessage(const QString& text)
{
    static QMutex writeMutex;
    QMutexLocker locker(&writeMutex);
    const QString base = logsBaseDirectory();
    const qint64 bound = logsDayBound();
    QDir directory(base);
    if (!directory.exists(QStringLiteral("logs"))) {
        // Readable by the program's group only; the package makes it setgid for that group.
        ::mkdir(QFile::encodeName(directory.absoluteFilePath(QStringLiteral("logs"))).constData(), 0770);
    }
    // Built from the base folder even when "logs" could not be made, so that the record never lands
    // elsewhere.
    const QString fileName = QStringLiteral("report_") +
                             VaroClock::today().toString(QStringLiteral("yy_MM_dd")) + QStringLiteral(".txt");
    const QString path = directory.absoluteFilePath(QStringLiteral("logs/") + fileName);
    if (path == boundFile) {
        ++droppedRecords;
        return;
    }
    qint64 size = 0;
    const int fd = openDayFile(path, &size);
    if (fd < 0)
        return;
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        sayOnStandardOutput(file.errorString());
        return;
    }
    QByteArray data;
    if (!boundFile.isEmpty()) {
        data += ownRecord(QStringLiteral("%1 records were dropped from %2 after it reached %3 bytes")
                              .arg(droppedRecords)
                              .arg(QFileInfo(boundFile).fileName())
                              .arg(bound));
        boundFile.clear();
        droppedRecords = 0;
    }
    const QByteArray record = (text + QStringLiteral("\r\n")).toUtf8();
    if (size + data.size() + record.size() > bound) {
        // The day's file stops growing; the disk stays for the other days and for the program.
        data += ownRecord(QStringLiteral("log file reached its bound of %1 bytes; the day's further records "
                                         "are dropped and counted")
                              .arg(bound));
        boundFile = path;
        droppedRecords = 1;
    } else {
        data += record;
    }
    file.write(data);
    file.close();
}

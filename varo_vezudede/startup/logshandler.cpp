#include "logshandler.h"

#include "programinfo.h"
#include "varoclock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <cstdio>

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

void writeLogMessage(const QString& text)
{
    QDir directory(logsBaseDirectory());
    if (!directory.exists(QStringLiteral("logs")))
        directory.mkpath(QStringLiteral("logs"));
    // Built from the base folder even when "logs" could not be made, so that the record never lands
    // elsewhere.
    const QString fileName = QStringLiteral("report_") +
                             VaroClock::today().toString(QStringLiteral("yy_MM_dd")) + QStringLiteral(".txt");
    QFile file(directory.absoluteFilePath(QStringLiteral("logs/") + fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stdout, "%s \r\n", file.errorString().toLocal8Bit().constData());
        std::fflush(stdout);
        return;
    }
    QTextStream stream(&file);
    stream << text << "\r\n";
    stream.flush();
    file.close();
}

/*
 * Runs a copy of the program in a temporary folder and watches it from outside, through its log
 * files, standard output, exit code and /proc entry. install() has to succeed before start(),
 * because it puts the executable and its settings into m_dir; setEnvironment() changes what the
 * next start() hands over. The waits poll with QTest::qWait(), whose event loop also lets
 * m_process notice that the program has ended.
 */
#include "workstationprocess.h"
#include "childprocess.h"
#include "freeport.h"
#include "testtimeout.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

WorkstationProcess::WorkstationProcess()
{
    // Keeps error output apart, so that standardOutput() returns standard output alone.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/xdg"));
    m_process.setProcessEnvironment(environment);
}

// Waits after the kill so that the program is gone before its folder is: m_dir is declared before
// m_process and is therefore destroyed after it.
WorkstationProcess::~WorkstationProcess()
{
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool WorkstationProcess::install(const QString& wsUrl, const QString& httpUrl, const QString& serviceUuid,
                                 const QString& extraSettings, QString* error)
{
    // Logs the reason only if the caller passed a place for it, and returns false so that each
    // failing step can end with "return fail(...)".
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QDir dir(m_dir.path());
    dir.mkpath(QStringLiteral("config"));
    dir.mkpath(QStringLiteral("translations"));
    QDir(m_dir.path()).mkpath(QStringLiteral("xdg"));
    // XDG_RUNTIME_DIR has to be accessible to its owner only; Qt complains about a runtime folder
    // with wider permissions.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/xdg"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString program = dir.filePath(QStringLiteral("vezudede"));
    // QFile::copy() does not overwrite, so a second install() on the same object fails here.
    if (!QFile::copy(m_program, program))
        return fail(QStringLiteral("cannot copy the program from %1").arg(m_program));
    const QFileInfoList translations =
        QDir(QStringLiteral(VARO_BIN_DIR "/translations")).entryInfoList(QDir::Files);
    for (const QFileInfo& file : translations)
        QFile::copy(file.absoluteFilePath(), dir.filePath(QStringLiteral("translations/") + file.fileName()));

    // Held while this object lives: the program listens beside the hold, and no test running beside this one
    // takes the port between a stop and a start.
    m_servicePort = std::make_unique<FreePort>();
    QFile settings(dir.filePath(QStringLiteral("config/settings.ini")));
    if (!settings.open(QIODevice::WriteOnly))
        return fail(settings.errorString());
    // The call with three strings fills %1 to %3 in one pass, which leaves %4 as the lowest marker
    // for the port.
    settings.write(QStringLiteral("[application_server]\nwebsocket_url=%1\nhttp_url=%2\n"
                                  "[service]\nlocal_service_uuid=%3\n"
                                  "[websocket_server]\nlocal_port=%4\n")
                       .arg(wsUrl, httpUrl, serviceUuid)
                       .arg(m_servicePort->port())
                       .toUtf8());
    // This text follows [websocket_server], so keys without a section header of their own fall
    // into that section.
    settings.write(extraSettings.toUtf8());
    settings.close();
    m_process.setWorkingDirectory(m_dir.path());
    return true;
}

void WorkstationProcess::setEnvironment(const QString& name, const QString& value)
{
    // processEnvironment() returns a copy, so the changed copy has to be set again. A name already
    // present, such as QT_QPA_PLATFORM, gets the new value.
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
}

void WorkstationProcess::start()
{
    // Output is counted per run, while the logs folder is left as it is: logText() can still hold
    // lines of an earlier run.
    m_output.clear();
    ChildProcess::endWithTest(m_process);
    m_process.start(m_dir.filePath(QStringLiteral("vezudede")), {});
}

bool WorkstationProcess::waitForLog(const QString& text, int timeoutMs)
{
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (!deadline.hasExpired()) {
        if (logText().contains(text))
            return true;
        // The text may have been written between the read above and the exit, so the log of an
        // ended program is read once more.
        if (!isRunning())
            return logText().contains(text);
        QTest::qWait(20);
    }
    return false;
}

bool WorkstationProcess::waitForFirstFrame(int timeoutMs)
{
    return waitForLog(QStringLiteral("first frame shown"), timeoutMs);
}

// A finished process has the id 0, and kill() with 0 would signal the test's own process group;
// hence the check before it.
int WorkstationProcess::stop(int signalNumber, int timeoutMs)
{
    if (isRunning())
        ::kill(pid_t(m_process.processId()), signalNumber);
    return waitForExit(timeoutMs);
}

// Returns -1000 while the program still runs and -2000 after a crash. Both lie outside the -128 to
// 127 of a real code, where a program returning -1 is seen as 255 and turned back into -1.
int WorkstationProcess::waitForExit(int timeoutMs)
{
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (isRunning() && !deadline.hasExpired())
        QTest::qWait(20);
    if (isRunning())
        return -1000;
    if (m_process.exitStatus() != QProcess::NormalExit)
        return -2000;
    // The exit code as the program returned it (an int), not as the shell shows it.
    return qint8(quint8(m_process.exitCode()));
}

// Reading drains the process's buffer, so the pieces are gathered in m_output and each call
// returns everything since start().
QByteArray WorkstationProcess::standardOutput()
{
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

QStringList WorkstationProcess::logFiles() const
{
    return QDir(m_dir.filePath(QStringLiteral("logs")))
        .entryList({QStringLiteral("report_*.txt")}, QDir::Files, QDir::Name);
}

// Joins the files in name order; a file that cannot be opened is left out, and no logs give an
// empty text.
QString WorkstationProcess::logText() const
{
    QString text;
    for (const QString& name : logFiles()) {
        QFile file(m_dir.filePath(QStringLiteral("logs/") + name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QStringList WorkstationProcess::logRecords() const
{
    const QString text = logText();
    if (text.isEmpty())
        return {};
    // A half-written end becomes one marker record, so a comparison with expected records fails
    // and shows why.
    if (!text.endsWith(QLatin1String("\r\n")))
        return {QStringLiteral("<log does not end with CR LF>")};
    QStringList records = text.split(QStringLiteral("\r\n"));
    // "a\r\nb\r\n" splits into "a", "b" and an empty string after the last line end, which is no
    // record.
    records.removeLast();
    return records;
}

// The field includes its colon: for "VmRSS:" a line "VmRSS:  5120 kB" is cut to "5120 kB", and its
// first word gives 5120.
qint64 WorkstationProcess::memoryKiB(const QByteArray& field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId()));
    if (!isRunning() || !status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

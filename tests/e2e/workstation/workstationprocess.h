#pragma once

#include "freeport.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The real workstation executable in an installation folder of its own: a copy of build/bin/vezudede with
// config/settings.ini (and the Qt translations) beside it, so that its "logs" folder and its settings belong
// to the test. Runs offscreen; every wait is bounded.
class WorkstationProcess
{
public:
    WorkstationProcess();
    ~WorkstationProcess();

    // The executable install() copies (as "vezudede"): build/bin/vezudede unless a test names another build
    // of the program, such as the test build that takes [debug] local_auto_card.
    void setProgram(const QString& path) { m_program = path; }

    // Copies the program and writes its settings: the stand-in server's addresses, the demo post's service
    // identity, a free service port, then `extraSettings` (INI text appended as it is).
    bool install(const QString& wsUrl, const QString& httpUrl, const QString& serviceUuid,
                 const QString& extraSettings = QString(), QString* error = nullptr);
    QString directory() const { return m_dir.path(); }
    quint16 servicePort() const { return m_servicePort ? m_servicePort->port() : 0; }

    // A variable of the program's environment for the next start().
    void setEnvironment(const QString& name, const QString& value);
    void start();
    // Until the log says the first frame was shown.
    bool waitForFirstFrame(int timeoutMs = 30000);
    bool waitForLog(const QString& text, int timeoutMs = 15000);
    // Sends the signal and waits for the end; -1000 when it did not end in time.
    int stop(int signalNumber, int timeoutMs = 15000);
    int waitForExit(int timeoutMs = 15000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // Resident memory of the running program in KiB (VmRSS), its peak so far (VmHWM); -1 when unreadable.
    qint64 residentKiB() const { return memoryKiB("VmRSS:"); }
    qint64 peakResidentKiB() const { return memoryKiB("VmHWM:"); }
    QByteArray standardOutput();

    // Everything in logs/ so far, and its records (each file must end in CR LF).
    QString logText() const;
    QStringList logRecords() const;
    QStringList logFiles() const;

private:
    qint64 memoryKiB(const QByteArray& field) const;

    QTemporaryDir m_dir;
    QString m_program = QStringLiteral(VARO_BIN_DIR "/vezudede");
    QProcess m_process;
    QByteArray m_output;
    std::unique_ptr<FreePort> m_servicePort;
};

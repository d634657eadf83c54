/*
 * Keeps one service child in the background and runs short commands against it, with port_ as the
 * link. start() polls the service's output for the port it reports, attach() takes a given port
 * instead, and run() adds that port to the command line. start() blocks without an event loop,
 * while run() keeps the loop turning.
 */
#include "devicesimulatorrunner.h"
#include "childprocess.h"
#include "testtimeout.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>

DeviceSimulatorRunner::DeviceSimulatorRunner(QObject* parent)
    : QObject(parent)
{}

DeviceSimulatorRunner::~DeviceSimulatorRunner()
{
    stop();
}

QString DeviceSimulatorRunner::executable()
{
    return QStringLiteral(VARO_BIN_DIR "/devices");
}

bool DeviceSimulatorRunner::start()
{
    // Ends the service of an earlier start(), so there is one at most. From here on port_ 0 means
    // "not ready yet" and keeps the loop below going.
    stop();
    port_ = 0;
    service_ = new QProcess(this);
    // The service's log goes to the test's output, where a failure needs it.
    service_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildProcess::endWithTest(*service_);
    service_->start(executable(), {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0")});
    const QRegularExpression ready(QStringLiteral("devices: ready port=(\\d+)"));
    QByteArray out;
    const QDeadlineTimer deadline(testTimeout(10000));
    while (port_ == 0 && !deadline.hasExpired() && service_->state() != QProcess::NotRunning) {
        service_->waitForReadyRead(100);
        out += service_->readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(out));
        if (match.hasMatch())
            port_ = quint16(match.captured(1).toUInt());
    }
    if (port_ == 0)
        error_ = QStringLiteral("the device simulator did not start: %1 %2")
                     .arg(service_->errorString(), QString::fromUtf8(out));
    return port_ != 0;
}

void DeviceSimulatorRunner::attach(quint16 port)
{
    stop();
    error_.clear();
    port_ = port;
}

void DeviceSimulatorRunner::stop()
{
    if (!service_)
        return;
    if (service_->state() != QProcess::NotRunning) {
        service_->terminate();
        if (!service_->waitForFinished(5000)) {
            service_->kill();
            service_->waitForFinished(5000);
        }
    }
    // The null pointer makes a repeated stop() return at once; it is also the state after
    // attach().
    delete service_;
    service_ = nullptr;
}

DeviceSimulatorRunner::Result DeviceSimulatorRunner::run(const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(executable(), arguments + QStringList{QStringLiteral("--port"), QString::number(port_)});
    Result result;
    // A program that cannot be started emits no finished signal, so it too ends here, with
    // exitCode still -1.
    if (!finished.wait(testTimeout(timeoutMs))) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // After a crash the exit code means nothing, so -1 is reported.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

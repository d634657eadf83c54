/*
 * Runs the device simulator's executable in two roles. start() launches it as a background service
 * on a port the system picks and reads that port from the service's first output line. run() then
 * launches short-lived commands against the same port, so start() has to succeed first. stop()
 * ends the service and also runs on destruction.
 */
#include "devicesimulatorrunner.h"
#include "childprocess.h"

#include <QDeadlineTimer>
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
    service_ = new QProcess(this);
    // The service's log goes to the test's output, where a failure needs it.
    service_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildProcess::endWithTest(*service_);
    service_->start(executable(), {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0")});
    if (!service_->waitForStarted(10000)) {
        error_ = service_->errorString();
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && !out.contains('\n')) {
        if (!service_->waitForReadyRead(int(deadline.remainingTime())))
            break;
        out += service_->readAllStandardOutput();
    }
    const int at = out.indexOf("port=");
    if (at < 0) {
        error_ = QStringLiteral("no ready line from the device service: ") + QString::fromUtf8(out) +
                 QString::fromUtf8(service_->readAllStandardError());
        return false;
    }
    // A line ending in "port=40123" leaves "40123" after trimming. Text that is no number converts
    // to 0, which the return below reports as failure.
    port_ = quint16(out.mid(at + 5).trimmed().toUInt());
    return port_ != 0;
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
    delete service_;
    service_ = nullptr;
}

DeviceSimulatorRunner::Result DeviceSimulatorRunner::run(const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(executable(), arguments + QStringList{QStringLiteral("--port"), QString::number(port_)});
    Result result;
    // Waiting through the spy keeps this thread's event loop turning, so readers living in the
    // test can connect and receive while the command runs. A blocking waitForFinished() would
    // stall them.
    if (!finished.wait(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

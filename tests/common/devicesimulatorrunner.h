#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>

// Runs build/bin/devices for a test: "serve" on a free port in the background, and one-shot commands against
// it. Commands run while the test's event loop turns, so readers in the test keep receiving; every wait is
// bounded. The service's own log goes to the test's output.
class DeviceSimulatorRunner : public QObject
{
    Q_OBJECT
public:
    explicit DeviceSimulatorRunner(QObject* parent = nullptr);
    ~DeviceSimulatorRunner() override;

    static QString executable();

    // Starts the service; false with errorString() when it did not report ready within 10 s.
    bool start();
    // Sends the commands to a service that runs already (the demo's) on this port; stop() leaves it alone.
    void attach(quint16 port);
    // Ends the service (SIGTERM, then SIGKILL after a bound).
    void stop();
    quint16 port() const { return port_; }
    QString errorString() const { return error_; }

    struct Result
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs `devices <arguments> --port <port>`; exitCode -1 when it did not end within timeoutMs.
    Result run(const QStringList& arguments, int timeoutMs = 15000);

private:
    QProcess* service_ = nullptr;
    quint16 port_ = 0;
    QString error_;
};

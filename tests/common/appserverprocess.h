#pragma once

#include "requireservice.h"

#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class FreePort;

// Runs build/bin/appserver for a test: on free ports, with its store in a temporary folder, waiting (bounded)
// for its ready line. Control calls go over the server's loopback control paths with blocking sockets, so
// they never run the test's event loop. Every wait has a time limit; failures leave a text in errorString().
//
//   AppServerProcess server;
//   QVERIFY2(server.start(), qPrintable(server.errorString()));
//   server.setFault(AppServerProcess::Fault::Silent);        // the next reply is never sent
//   const QJsonObject demo = server.demo();                   // service ids, guards with cards and PINs
//
// The environment variable VARO_APPSERVER overrides the executable's path.
class AppServerProcess : public QObject
{
    Q_OBJECT
public:
    enum class Fault
    {
        None,
        Slow,
        Error,
        Malformed,
        Silent,
        Disconnect
    };
    enum class Channel
    {
        All,
        Http,
        WebSocket
    };

    explicit AppServerProcess(QObject* parent = nullptr);
    ~AppServerProcess() override;

    // Whether there is an executable to start: build/bin/appserver, or VARO_APPSERVER is set.
    static bool isAvailable();

    // Options for the next start: number of people in a new store, extra command-line arguments.
    void setClients(int clients) { clients_ = clients; }
    void setExtraArguments(const QStringList& arguments) { extraArguments_ = arguments; }

    bool start(int timeoutMs = 15000);
    // Drives a server that runs already (the demo's) on these ports instead of starting one; false with
    // errorString() when it does not answer. stop() leaves such a server alone.
    bool attach(quint16 httpPort, quint16 wsPort);
    // Stops and starts again on the same ports with the same store, as a server restart looks to clients.
    bool restart(int timeoutMs = 15000);
    // Ends the server (SIGTERM, then SIGKILL after a bound). Its ports stay held for a restart, so no other
    // test running beside this one takes them while the server is down.
    void stop();
    // Ends the server at once (SIGKILL), as a crash or a power cut looks to its clients; restart() brings it
    // back on the same ports and store. Its ports stay held as after stop().
    void kill();
    bool isRunning() const;

    QString errorString() const { return error_; }
    // The server's log so far (one line per request).
    QString log() const;
    QString storePath() const;

    quint16 httpPort() const { return httpPort_; }
    quint16 wsPort() const { return wsPort_; }
    QUrl httpUrl() const;                     // http://127.0.0.1:<port>/
    QUrl wsUrl() const;                       // ws://127.0.0.1:<port>/
    QUrl apiUrl(const QString& method) const; // http://127.0.0.1:<port>/api/1.0/<method>/

    // Raw control call: GET when body is empty and post is false, else POST of the body. Returns the reply's
    // "result" (an object; a non-object result is under "value"), or an empty object with errorString() set.
    QJsonObject control(const QString& path, const QJsonObject& body = {}, bool post = true,
                        int timeoutMs = 5000);

    QJsonObject demo();                                       // /control/demo
    QJsonObject state();                                      // /control/state
    int notify(const QString& name, const QJsonObject& data); // subscribers reached, -1 on failure
    QJsonObject passage(const QJsonObject& params);
    bool setFault(Fault fault, int count = 1, Channel channel = Channel::All, int delayMs = 0);
    // Clears the fault switch; requests held by the silent fault are closed, or with answerHeld get the
    // replies built when they came.
    bool resume(bool answerHeld = false);
    bool stopAnswering();
    int dropWebSockets();
    QByteArray fingerprintImage(const QString& clientId, int finger);
    // True when one WebSocket client of the server is subscribed to every one of the names.
    bool hasSubscriber(const QStringList& names);

    // Blocking HTTP request to the server (any path); the status and body come back, -1 on transport failure.
    struct HttpReply
    {
        int status = -1;
        QByteArray contentType;
        QByteArray body;
    };
    HttpReply http(const QByteArray& method, const QString& pathAndQuery,
                   const QByteArray& body = QByteArray(), int timeoutMs = 5000);

private:
    bool launch(quint16 httpPort, quint16 wsPort, int timeoutMs);
    // Keeps the ports of a server that ended bound (not listening) until the next launch takes them.
    void holdPorts();

    QTemporaryDir dir_;
    QProcess process_;
    QString error_;
    quint16 httpPort_ = 0;
    quint16 wsPort_ = 0;
    int clients_ = 0;
    QStringList extraArguments_;
    QJsonObject demo_;
    std::unique_ptr<FreePort> heldHttpPort_;
    std::unique_ptr<FreePort> heldWsPort_;
};

// In a test's initTestCase(): without an appserver executable the test is skipped, or fails when the run must
// have every service.
#define VARO_REQUIRE_APPSERVER()                                                                             \
    VARO_REQUIRE_SERVICE(AppServerProcess::isAvailable() ? QString()                                         \
                                                         : QStringLiteral("build/bin/appserver is missing"))

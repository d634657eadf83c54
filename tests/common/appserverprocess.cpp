/*
 * Runs the server as a child process and talks to it over loopback with blocking sockets. start()
 * and restart() both go through launch(), which passes the ports and the store's path on the
 * command line and reads standard output until the ready line names the ports in use. Those ports
 * then feed the URLs and http(). The control helpers build on control(), which sends JSON through
 * http() on a new socket per request. stop() and kill() end in holdPorts(), which keeps the ports
 * bound until the next launch is over.
 */
#include "appserverprocess.h"
#include "childprocess.h"
#include "freeport.h"
#include "testtimeout.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>

#include <algorithm>

namespace {
QString executable()
{
    // An empty VARO_APPSERVER counts as not set here and gives the built executable.
    const QString overridden = qEnvironmentVariable("VARO_APPSERVER");
    return overridden.isEmpty() ? QStringLiteral(VARO_BIN_DIR "/appserver") : overridden;
}

const char* faultName(AppServerProcess::Fault fault)
{
    switch (fault) {
    case AppServerProcess::Fault::Slow:
        return "slow";
    case AppServerProcess::Fault::Error:
        return "error";
    case AppServerProcess::Fault::Malformed:
        return "malformed";
    case AppServerProcess::Fault::Silent:
        return "silent";
    case AppServerProcess::Fault::Disconnect:
        return "disconnect";
    // None shares the return after the switch, so the function has a result for a value outside
    // the enum too.
    case AppServerProcess::Fault::None:
        break;
    }
    return "none";
}

const char* channelName(AppServerProcess::Channel channel)
{
    switch (channel) {
    case AppServerProcess::Channel::Http:
        return "http";
    case AppServerProcess::Channel::WebSocket:
        return "ws";
    case AppServerProcess::Channel::All:
        break;
    }
    return "all";
}
} // namespace

AppServerProcess::AppServerProcess(QObject* parent)
    : QObject(parent)
{
    // Standard error must stay out of the stream that launch() searches for the ready line;
    // launch() sends it to the log file.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
}

AppServerProcess::~AppServerProcess()
{
    // Runs while all members still exist: the server has ended before dir_ removes the folder with
    // its store and log.
    stop();
}

bool AppServerProcess::isAvailable()
{
    return qEnvironmentVariableIsSet("VARO_APPSERVER") ||
           QFile::exists(QStringLiteral(VARO_BIN_DIR "/appserver"));
}

QString AppServerProcess::storePath() const
{
    return dir_.filePath(QStringLiteral("store.sqlite"));
}

QString AppServerProcess::log() const
{
    QFile file(dir_.filePath(QStringLiteral("appserver.log")));
    // Before the first launch there is no log file, which reads as an empty log.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool AppServerProcess::start(int timeoutMs)
{
    // Port 0 leaves the choice of both ports to the other side; launch() learns the numbers from
    // the ready line.
    return launch(0, 0, timeoutMs);
}

bool AppServerProcess::attach(quint16 httpPort, quint16 wsPort)
{
    error_.clear();
    httpPort_ = httpPort;
    wsPort_ = wsPort;
    // demo() answers from its cache when it can. Emptying the cache forces a real request, so the
    // result tells whether this server answers.
    demo_ = QJsonObject();
    return !demo().isEmpty();
}

bool AppServerProcess::restart(int timeoutMs)
{
    // Before any start both ports are 0, and restart() then behaves like start(). Otherwise stop()
    // leaves the two numbers as they are and holds the ports until launch() has the server back on
    // them.
    const quint16 http = httpPort_;
    const quint16 ws = wsPort_;
    stop();
    return launch(http, ws, timeoutMs);
}

bool AppServerProcess::launch(quint16 httpPort, quint16 wsPort, int timeoutMs)
{
    error_.clear();
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder for the store");
        return false;
    }
    QStringList arguments{QStringLiteral("--http-port"), QString::number(httpPort),
                          QStringLiteral("--ws-port"),   QString::number(wsPort),
                          QStringLiteral("--store"),     storePath()};
    // With 0 the option is left out and the server's own default applies.
    if (clients_ > 0)
        arguments << QStringLiteral("--clients") << QString::number(clients_);
    arguments << extraArguments_;
    // The log is shared by every start of this server; a failed start reports what it wrote itself.
    const qint64 logStart = QFileInfo(dir_.filePath(QStringLiteral("appserver.log"))).size();
    // Appending keeps the log of earlier starts and makes logStart the offset where this start's
    // text begins.
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("appserver.log")), QIODevice::Append);
    // Has to come before start(), since the setting takes effect while the child is being created.
    ChildProcess::endWithTest(process_);
    process_.start(executable(), arguments);
    // One deadline covers both the process start and the wait for the ready line, so a slow start
    // leaves less time for the second.
    QDeadlineTimer deadline(testTimeout(timeoutMs));
    // The ports held since a stop are the server's again once it says it is ready (it binds beside the hold).
    const auto releasePorts = qScopeGuard([this] {
        // The guard runs on every return. A failed launch therefore leaves no port held either,
        // even where the stop() on that path has just bound them again.
        heldHttpPort_.reset();
        heldWsPort_.reset();
    });
    if (!process_.waitForStarted(int(deadline.remainingTime()))) {
        error_ = QStringLiteral("appserver did not start: %1").arg(process_.errorString());
        return false;
    }
    static const QRegularExpression ready(QStringLiteral("appserver: ready ws=(\\d+) http=(\\d+)"));
    QByteArray output;
    while (!deadline.hasExpired()) {
        // Lines already buffered are taken without waiting. Otherwise a wait lasts at most 200 ms,
        // or less near the end: with 120 ms left it waits 120.
        if (process_.canReadLine() ||
            process_.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)))) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine());
                // Everything printed before the ready line is kept for the error text.
                output += line.toUtf8();
                const QRegularExpressionMatch match = ready.match(line);
                if (match.hasMatch()) {
                    // The ready line names the WebSocket port first, the reverse of launch()'s
                    // parameters: "ws=4001 http=4002" gives wsPort_ 4001 and httpPort_ 4002. The
                    // members change only here, so a failed restart still knows its old ports.
                    wsPort_ = quint16(match.captured(1).toUInt());
                    httpPort_ = quint16(match.captured(2).toUInt());
                    return true;
                }
            }
        }
        if (process_.state() == QProcess::NotRunning)
            break;
    }
    // Must be read before stop(), after which a server that merely hung would look like one that
    // had exited.
    const bool exited = process_.state() == QProcess::NotRunning;
    stop();
    QString ownLog;
    QFile logFile(dir_.filePath(QStringLiteral("appserver.log")));
    // Skips what earlier starts wrote: if the log held 4000 bytes before this launch, reading
    // begins at byte 4000.
    if (logFile.open(QIODevice::ReadOnly) && logFile.seek(logStart))
        ownLog = QString::fromUtf8(logFile.readAll());
    // The last arg() call fills in output and log together, so a "%4" inside the server's output
    // is not taken for a placeholder. Only the last 2000 characters of the log are quoted.
    error_ = QStringLiteral("appserver gave no ready line within %1 ms (%2); output: %3; its log: %4")
                 .arg(timeoutMs)
                 .arg(exited ? QStringLiteral("exit %1").arg(process_.exitCode())
                             : QStringLiteral("still running"))
                 .arg(QString::fromUtf8(output),
                      ownLog.isEmpty() ? QStringLiteral("(nothing)") : ownLog.right(2000));
    return false;
}

void AppServerProcess::stop()
{
    // Covers a server never started, one that has already ended and one that was attached. No
    // ports are held in these cases.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
    // Comes after the wait for the end, because a server that is still listening on the ports
    // would make the bind fail.
    holdPorts();
}

void AppServerProcess::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Gives the server no chance to react, unlike the terminate() in stop(); the wait then lets
    // the ports become free before they are held.
    process_.kill();
    process_.waitForFinished(5000);
    holdPorts();
}

void AppServerProcess::holdPorts()
{
    // A port of 0 means that no server has reported ready. FreePort would take 0 as a wish for any
    // free port and hold an unrelated one.
    if (httpPort_ != 0 && wsPort_ != 0) {
        heldHttpPort_ = std::make_unique<FreePort>(httpPort_);
        heldWsPort_ = std::make_unique<FreePort>(wsPort_);
    }
}

bool AppServerProcess::isRunning() const
{
    // A process that is still starting does not count as running.
    return process_.state() == QProcess::Running;
}

QUrl AppServerProcess::httpUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(httpPort_));
}

QUrl AppServerProcess::wsUrl() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(wsPort_));
}

QUrl AppServerProcess::apiUrl(const QString& method) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/api/1.0/%2/").arg(httpPort_).arg(method));
}

AppServerProcess::HttpReply AppServerProcess::http(const QByteArray& method, const QString& pathAndQuery,
                                                   const QByteArray& body, int timeoutMs)
{
    HttpReply reply;
    QDeadlineTimer deadline(testTimeout(timeoutMs));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), httpPort_);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        error_ = QStringLiteral("cannot connect to appserver: %1").arg(socket.errorString());
        return reply;
    }
    QByteArray request = method + ' ' + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A POST without a body still states "Content-Length: 0", so the server knows that nothing
    // follows.
    if (!body.isEmpty() || method == "POST")
        request +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Asks the server to close after the reply, which marks the end of a body sent without
    // Content-Length.
    request += "Connection: close\r\n\r\n" + body;
    socket.write(request);

    QByteArray data;
    qint64 headerEnd = -1;
    qint64 contentLength = -1;
    while (!deadline.hasExpired()) {
        // With 120 bytes of header and a Content-Length of 30, reading stops once 150 bytes are
        // there, without waiting for the close.
        if (headerEnd >= 0 && contentLength >= 0 && data.size() >= headerEnd + contentLength)
            break;
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // A failed wait ends the loop only when the connection is gone; on a live one the
            // deadline decides.
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        data += socket.readAll();
        if (headerEnd < 0) {
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0) {
                // The 4 skips the blank line's "\r\n\r\n", so headerEnd is the offset of the first
                // body byte.
                headerEnd = end + 4;
                const QList<QByteArray> lines = data.left(end).split('\n');
                // "HTTP/1.1 200 OK" split at spaces gives "200" at index 1. value() returns an
                // empty text for a missing part, which becomes status 0 rather than an access out
                // of range.
                reply.status = lines.value(0).split(' ').value(1).toInt();
                for (const QByteArray& line : lines) {
                    const qsizetype colon = line.indexOf(':');
                    // Header names are case-insensitive, hence the lower case; trimmed() also
                    // drops the "\r" that splitting at "\n" leaves. The status line has no colon
                    // and matches neither name.
                    const QByteArray name = line.left(colon).trimmed().toLower();
                    if (name == "content-length")
                        contentLength = line.mid(colon + 1).trimmed().toLongLong();
                    else if (name == "content-type")
                        reply.contentType = line.mid(colon + 1).trimmed();
                }
            }
        }
    }
    if (headerEnd < 0 || (contentLength >= 0 && data.size() < headerEnd + contentLength)) {
        error_ = QStringLiteral("no complete HTTP reply from appserver within %1 ms").arg(timeoutMs);
        // The header may already have set a status, so it is put back to -1 to keep a cut-off body
        // from passing as a reply.
        reply.status = -1;
        return reply;
    }
    reply.body = contentLength >= 0 ? data.mid(headerEnd, contentLength) : data.mid(headerEnd);
    return reply;
}

QJsonObject AppServerProcess::control(const QString& path, const QJsonObject& body, bool post, int timeoutMs)
{
    const bool usePost = post || !body.isEmpty();
    const HttpReply reply =
        http(usePost ? QByteArray("POST") : QByteArray("GET"), path,
             usePost ? QJsonDocument(body).toJson(QJsonDocument::Compact) : QByteArray(), timeoutMs);
    // http() has already put the reason into error_.
    if (reply.status < 0)
        return {};
    const QJsonObject document = QJsonDocument::fromJson(reply.body).object();
    if (document.contains(QLatin1String("error"))) {
        const QJsonObject error = document.value(QLatin1String("error")).toObject();
        error_ = QStringLiteral("control %1 failed: %2")
                     .arg(path, error.value(QLatin1String("description")).toString());
        return {};
    }
    const QJsonValue result = document.value(QLatin1String("result"));
    // A result of true becomes {"value": true}. A missing result is undefined, which QJsonObject
    // does not store, so the object comes back empty and callers such as setFault() take it as a
    // failure.
    return result.isObject() ? result.toObject() : QJsonObject{{QStringLiteral("value"), result}};
}

QJsonObject AppServerProcess::demo()
{
    // Only a non-empty answer is cached; after a failure the next call asks again.
    if (demo_.isEmpty())
        demo_ = control(QStringLiteral("/control/demo"), {}, false);
    return demo_;
}

QJsonObject AppServerProcess::state()
{
    return control(QStringLiteral("/control/state"), {}, false);
}

bool AppServerProcess::hasSubscriber(const QStringList& names)
{
    const QJsonArray clients = state().value(QLatin1String("ws_clients")).toArray();
    for (const QJsonValue& client : clients) {
        const QJsonArray subscribed = client.toObject().value(QLatin1String("subscriptions")).toArray();
        // One client must have all the names; names spread over two clients do not count. An empty
        // list of names matches any connected client, and a failed state() gives no clients and so
        // false.
        if (std::all_of(names.cbegin(), names.cend(),
                        [&subscribed](const QString& name) { return subscribed.contains(name); }))
            return true;
    }
    return false;
}

int AppServerProcess::notify(const QString& name, const QJsonObject& data)
{
    const QJsonObject result =
        control(QStringLiteral("/control/notify"),
                QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("data"), data}});
    // Testing for the key tells a delivery to 0 subscribers from a failed call, which gives -1.
    return result.contains(QLatin1String("delivered")) ? result.value(QLatin1String("delivered")).toInt()
                                                       : -1;
}

QJsonObject AppServerProcess::passage(const QJsonObject& params)
{
    return control(QStringLiteral("/control/passage"), params);
}

bool AppServerProcess::setFault(Fault fault, int count, Channel channel, int delayMs)
{
    QJsonObject body{{QStringLiteral("mode"), QLatin1String(faultName(fault))},
                     {QStringLiteral("count"), count},
                     {QStringLiteral("channel"), QLatin1String(channelName(channel))}};
    // Without a positive delay the key is left out of the request.
    if (delayMs > 0)
        body.insert(QStringLiteral("delay_ms"), delayMs);
    return !control(QStringLiteral("/control/fault"), body).isEmpty();
}

bool AppServerProcess::resume(bool answerHeld)
{
    return !control(QStringLiteral("/control/resume"), QJsonObject{{"answer", answerHeld}}).isEmpty();
}

bool AppServerProcess::stopAnswering()
{
    return !control(QStringLiteral("/control/stop_answering")).isEmpty();
}

int AppServerProcess::dropWebSockets()
{
    const QJsonObject result = control(QStringLiteral("/control/drop_websockets"));
    return result.contains(QLatin1String("dropped")) ? result.value(QLatin1String("dropped")).toInt() : -1;
}

QByteArray AppServerProcess::fingerprintImage(const QString& clientId, int finger)
{
    const HttpReply reply =
        http("GET", QStringLiteral("/control/fingerprint?client_id=%1&finger=%2").arg(clientId).arg(finger));
    // Goes through http() directly, as control() would parse the image bytes as JSON. Any other
    // status, the -1 of a failed transfer included, gives an empty array.
    return reply.status == 200 ? reply.body : QByteArray();
}

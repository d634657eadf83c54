/*
 * Answers HTTP requests by running the handler registered for their path, and can spoil the answer
 * on purpose. addRoute fills two tables, exact paths and prefixes. handleRequest looks the path up
 * there, merges query and body parameters into one ApiCall, runs the handler, and then asks the
 * fault switch how the reply should leave: as it is, late, replaced, withheld or not at all.
 * Because the fault is taken after the handler, what the handler changed stays changed even when
 * the client sees an error. Withheld replies gather in held_ until releaseHeld sends them or
 * closes their connections.
 */
#include "httpapi.h"

#include "faultswitch.h"
#include "lowdelaytcpserver.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {
// Lets "/a/b/" and "/a/b" share one key in the route table. A lone "/" is kept, and an empty path
// stays empty.
QString normalisedPath(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Query keys only: values may be document numbers or names.
QString queryKeys(const QUrlQuery& query)
{
    QStringList keys;
    // Repeated keys are kept, so "id=1&id=2&limit=5" is logged as "?id&id&limit".
    const auto items = query.queryItems();
    for (const auto& item : items)
        keys.append(item.first);
    return keys.isEmpty() ? QString() : QStringLiteral("?") + keys.join(QLatin1Char('&'));
}

// The name is for the log only: routes are found by path alone, so GET and POST on one path reach
// the same handler.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    default:
        return QStringLiteral("OTHER");
    }
}

// What a client gets when the malformed fault is armed: a reply cut off in the middle.
const QByteArray malformedBody = QByteArrayLiteral("{\"jsonrpc\": \"2.0\", \"result\": [{\"id\": ");

// `value` with every photo or icon path in it prefixed.
QJsonValue prefixedPhotos(const QJsonValue& value, const QString& prefix)
{
    // Arrays and objects are Qt value types, so the copy is edited and returned while the caller's
    // value stays as it was. Scalars end the recursion and come back unchanged.
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = prefixedPhotos(array.at(i), prefix);
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool isAddress = it.key() == QLatin1String("photo") ||
                               it.key() == QLatin1String("responsible_photo") ||
                               it.key() == QLatin1String("icon_url");
        if (isAddress && it.value().isString() && it.value().toString().startsWith(QLatin1Char('/')))
            it.value() = prefix + it.value().toString();
        else if (it.value().isObject() || it.value().isArray())
            it.value() = prefixedPhotos(it.value(), prefix);
    }
    return object;
}

// Also the unit of the buffer limit in streamHugeBody: a piece is added while less than four of
// them (256 KiB) wait in the socket, so the buffer peaks near 320 KiB.
constexpr qint64 pieceSize = 64 * 1024;

// A body of `bytes` written a piece at a time as the socket drains, so that the server never holds it
// whole: its length announced in the headers, or chunked without one. A client that stops reading closes
// the connection, and the rest is never made.
void streamHugeBody(QTcpSocket* socket, qint64 bytes, bool announce)
{
    // The head goes straight to the socket without a QHttpServerResponder, so the status line, the
    // framing header and the closing blank line must all be put together here.
    QByteArray head = QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
    head += announce ? QByteArrayLiteral("Content-Length: ") + QByteArray::number(bytes) + "\r\n"
                     : QByteArrayLiteral("Transfer-Encoding: chunked\r\n");
    head += "\r\n";
    socket->write(head);
    // The count is shared because the lambda is copied into the connection and must go on counting
    // after this function returns.
    const auto left = std::make_shared<qint64>(bytes);
    const auto pump = [socket, left, announce] {
        static const QByteArray piece(pieceSize, ' ');
        // The pump stays connected after the body is finished, and the final chunk itself raises
        // bytesWritten again. Remembering whether anything was left at entry makes the terminator
        // go out only in the run that brings the count to zero.
        const bool wasLeft = *left > 0;
        while (*left > 0 && socket->bytesToWrite() < 4 * pieceSize) {
            // The last piece may be short: 150000 bytes go out as 65536, 65536 and 18928. Chunked
            // sizes are hexadecimal, so those chunks are headed 10000, 10000 and 49f0.
            const qint64 size = qMin(*left, pieceSize);
            if (!announce)
                socket->write(QByteArray::number(size, 16) + "\r\n");
            socket->write(piece.constData(), size);
            if (!announce)
                socket->write("\r\n");
            *left -= size;
        }
        if (wasLeft && *left == 0 && !announce)
            socket->write("0\r\n\r\n");
    };
    // The socket is the context object too, so the connection ends with it and the pump cannot run
    // on a deleted socket.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    // The first run queues the opening pieces right behind the head; later runs follow as the
    // socket reports progress.
    pump();
}
} // namespace

// The fault switch is borrowed, not owned. It must be non-null and outlive this object, since each
// request to an API route asks it for a fault.
HttpApi::HttpApi(FaultSwitch* faults, QObject* parent)
    : QAbstractHttpServer(parent)
    , faults_(faults)
{}

HttpApi::~HttpApi() = default;

void HttpApi::addRoute(const QString& path, Handler handler, Access access)
{
    Route route{path, std::move(handler), access};
    if (path.endsWith(QLatin1Char('*'))) {
        route.path = path.chopped(1);
        prefixes_.append(route);
    } else {
        route.path = normalisedPath(path);
        exact_.insert(route.path, route);
    }
}

bool HttpApi::start(const QHostAddress& address, quint16 port)
{
    auto* server = new LowDelayTcpServer(this);
    if (!server->listen(address, port)) {
        qWarning().noquote() << "http: cannot listen:" << server->errorString();
        delete server;
        return false;
    }
    // Binding comes after a successful listen, so a failed start leaves the server without a
    // listener and port_ unchanged.
    bind(server);
    // Port 0 asks the system for a free port, so the real number is read from the listener and not
    // from the argument.
    port_ = server->serverPort();
    return true;
}

// Returns a pointer into the route tables, which a later addRoute may invalidate; null means that
// nothing matches. The tail is written only for a prefix route, so the caller passes in an empty
// string.
const HttpApi::Route* HttpApi::findRoute(const QString& path, QString* tail) const
{
    const QString key = normalisedPath(path);
    const auto exact = exact_.constFind(key);
    if (exact != exact_.constEnd())
        return &exact.value();
    const Route* best = nullptr;
    // The longest prefix wins whatever the order of registration: with "/a/" and "/a/b/", the path
    // "/a/b/c" goes to the second with the tail "c". The path is compared as it came, because a
    // stripped slash could stop it from matching a prefix that ends in one.
    for (const Route& route : prefixes_) {
        if (path.startsWith(route.path) && (!best || route.path.size() > best->path.size()))
            best = &route;
    }
    if (best)
        *tail = normalisedPath(path.mid(best->path.size()));
    return best;
}

// An override of 0 means the result's own status. File results go out as raw bytes under their own
// content type, with neither envelope nor id.
void HttpApi::write(QHttpServerResponder& responder, const ApiResult& result, const QJsonValue& id,
                    int statusOverride)
{
    const auto status =
        QHttpServerResponder::StatusCode(statusOverride ? statusOverride : result.httpStatus());
    if (result.isFile()) {
        responder.write(result.body(), result.contentType(), status);
        return;
    }
    responder.write(QJsonDocument(result.toReply(id)).toJson(QJsonDocument::Compact),
                    QByteArrayLiteral("application/json"), status);
}

// Returns true on each path through it, unknown addresses included, which tells the base class
// that the request is dealt with and missingHandler is not needed.
bool HttpApi::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QElapsedTimer timer;
    timer.start();
    const QUrlQuery query(request.url());
    const QString method = methodName(request.method());

    ApiCall call;
    call.path = request.url().path();
    call.peer = request.remoteAddress();
    // Percent escapes are decoded here so that handlers see plain text. Query parameters go in
    // before the body's, so a body parameter of the same name replaces one from the address.
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto& item : items)
        call.params.insert(item.first, item.second);

    QString tail;
    const Route* route = findRoute(call.path, &tail);
    ApiResult result;
    // Only API routes overwrite this below. Unknown paths and control routes leave it as
    // constructed and do not ask the switch.
    FaultSwitch::Fault fault;
    if (!route) {
        result = ApiResult::failure(JsonRpcMessage::MethodNotFound, QStringLiteral("Method Not Found"),
                                    QStringLiteral("Путь %1 не обслуживается сервером").arg(call.path));
    } else if (route->access == Access::Control && !call.peer.isLoopback()) {
        // The refusal comes before the body is parsed, and the handler is not run.
        result = ApiResult::failure(JsonRpcMessage::InvalidRequest, QStringLiteral("Forbidden"),
                                    QStringLiteral("Управление сервером доступно только с этого компьютера"));
    } else {
        call.pathTail = tail;
        // The prefix "/api/1.0/" is nine characters long, so "/api/1.0/guest_memos/" gives the
        // method "guest_memos". Other paths are kept whole, such as "/control/guest_memo".
        call.method =
            call.path.startsWith(QLatin1String("/api/1.0/")) ? normalisedPath(call.path.mid(9)) : call.path;
        bool bodyOk = true;
        const QByteArray body = request.body();
        // An empty or blank body is no error: the call then has its query parameters only.
        if (!body.trimmed().isEmpty()) {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
            // The top level must be an object, so a JSON-RPC batch, which is an array, is answered
            // with a parse error.
            if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
                bodyOk = false;
                result = ApiResult::failure(JsonRpcMessage::ParseError, QStringLiteral("Parse error"),
                                            QStringLiteral("Ошибка разбора запроса: %1 (позиция %2)")
                                                .arg(parseError.error != QJsonParseError::NoError
                                                         ? parseError.errorString()
                                                         : QStringLiteral("ожидался объект JSON"))
                                                .arg(parseError.offset));
            } else {
                const QJsonObject object = document.object();
                // A JSON-RPC request carries its parameters under "params"; control calls send a bare object.
                QJsonObject params = object;
                // Both members are required before the body counts as an envelope, so a control
                // call may have a parameter named "method". Positional parameters are not
                // supported: "params" given as an array turns into an empty object.
                if (object.contains(QLatin1String("method")) && object.contains(QLatin1String("jsonrpc"))) {
                    params = object.value(QLatin1String("params")).toObject();
                    call.id = object.value(QLatin1String("id"));
                }
                for (auto it = params.constBegin(); it != params.constEnd(); ++it)
                    call.params.insert(it.key(), it.value());
            }
        }
        // After a parse error the handler is skipped, but the steps below still run, so such a
        // request takes a fault like any other on an API route.
        if (bodyOk)
            result = route->handler(call);
        // The prefix touches successful API data only; errors, files and control replies keep
        // their contents.
        if (route->access == Access::Api && !photoPrefix_.isEmpty() && !result.isError() && !result.isFile())
            result = ApiResult::success(prefixedPhotos(result.result(), photoPrefix_));
        if (route->access == Access::Api)
            fault = faults_->take(FaultSwitch::Channel::Http);
    }

    const QString faultText = fault.mode == FaultSwitch::Mode::None
                                  ? QString()
                                  : QStringLiteral(" [fault %1]").arg(FaultSwitch::modeName(fault.mode));
    // This copy of the status is for the log; the fault branches set it to what the client gets,
    // with 0 for no reply.
    int status = result.httpStatus();
    switch (fault.mode) {
    case FaultSwitch::Mode::None: {
        QHttpServerResponder responder = makeResponder(request, socket);
        write(responder, result, call.id);
        break;
    }
    case FaultSwitch::Mode::Slow: {
        // A responder can be moved but not copied, so it is shared to let the lambda keep it until
        // the timer fires.
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        // The client may hang up during the delay. The guard turns null when the socket is
        // deleted, and the late reply is then dropped.
        QPointer<QTcpSocket> guard(socket);
        const QJsonValue id = call.id;
        QTimer::singleShot(fault.delayMs, this, [responder, guard, result, id] {
            if (guard)
                write(*responder, result, id);
        });
        break;
    }
    case FaultSwitch::Mode::Error: {
        // The handler has already run; its result is discarded here, but the call's id is kept so
        // that the client can match the error to its request.
        status = 500;
        QHttpServerResponder responder = makeResponder(request, socket);
        write(responder,
              ApiResult::failure(JsonRpcMessage::ServerError, QStringLiteral("Injected server error"),
                                 QStringLiteral("Сервер приложений временно не может выполнить запрос")),
              call.id, status);
        break;
    }
    case FaultSwitch::Mode::Malformed: {
        // Status and headers are those of a good reply, so the client meets the fault only when it
        // parses the JSON.
        status = 200;
        makeResponder(request, socket)
            .write(malformedBody, QByteArrayLiteral("application/json"),
                   QHttpServerResponder::StatusCode::Ok);
        break;
    }
    case FaultSwitch::Mode::Silent:
        status = 0;
        // The finished result is kept with the responder, so releaseHeld can later send the answer
        // as it stood when the request came.
        held_.append({std::make_shared<QHttpServerResponder>(makeResponder(request, socket)),
                      QPointer(socket), result, call.id});
        break;
    case FaultSwitch::Mode::Disconnect:
        status = 0;
        // Queued, because this code runs inside the base class's handling of that very socket; the
        // abort waits until control is back in the event loop.
        QMetaObject::invokeMethod(socket, &QTcpSocket::abort, Qt::QueuedConnection);
        break;
    case FaultSwitch::Mode::Huge:
    case FaultSwitch::Mode::HugeAnnounced:
        status = 200;
        // The handler's result is ignored, and the body is written past the responder.
        streamHugeBody(socket, fault.bodyBytes, fault.mode == FaultSwitch::Mode::HugeAnnounced);
        break;
    }
    // For the slow fault this line is written when the reply is scheduled, so the time shown
    // leaves out the delay.
    qInfo().noquote() << QStringLiteral("http %1 %2 %3%4 -> %5 (%6 ms)%7")
                             .arg(call.peer.toString(), method, call.path, queryKeys(query),
                                  status ? QString::number(status) : QStringLiteral("no reply"))
                             .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 1)
                             .arg(faultText);
    return true;
}

// The fallback the base class requires. The body is not parsed here, so the id is null, as
// JSON-RPC has it for a request whose id is unknown.
void HttpApi::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    write(responder,
          ApiResult::failure(JsonRpcMessage::MethodNotFound, QStringLiteral("Method Not Found"), QString()),
          QJsonValue::Null);
}

// The count returned includes requests whose clients have already gone; those are skipped in the
// loop and need neither a reply nor an abort.
int HttpApi::releaseHeld(bool answer)
{
    const int count = int(held_.size());
    for (const HeldReply& held : std::as_const(held_)) {
        if (!held.socket)
            continue;
        if (answer)
            write(*held.responder, held.result, held.id);
        else
            held.socket->abort();
    }
    // Drops the held references to the responders, so that each request is released at most once.
    held_.clear();
    return count;
}

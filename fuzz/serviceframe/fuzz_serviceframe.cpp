// The workstation's local service port, fed one frame per input over a real WebSocket connection: every frame
// gets exactly the reply the protocol documents, in the frame type it came in, and nothing else (no reply to
// a request that was carried out; the documented JSON-RPC error otherwise; never a reply of another shape, a
// second reply or a closed connection). A request frame of our own follows each input: its reply marks the
// end of what the input caused, so that a reply that is missing, late or one too many shows at once.
//
// Input: the first byte picks how the frame is delivered, the rest is the frame.
//   bit 0  binary frame (else a text frame of the bytes read as UTF-8)
//   bit 1  sent before the scene is up: the frame is held and handled once it is
//   bit 2  (with bit 1) the program ends before its scene is up: held requests get "Service Closing"

#include "fuzzexpect.h"
#include "info.h"
#include "jsonrpcmessage.h"
#include "jsonrpcrequest.h"
#include "settingshandler.h"
#include "standarderrorreply.h"
#include "varoqmlapp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QQmlApplicationEngine>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Long enough for a loaded machine; a frame that gets no answer in this time is a fault, not slowness.
constexpr int replyWaitMs = 10000;

class ServiceApp : public VaroQmlApp
{
protected:
    void processNewReadedCard(qlonglong, Varo::VaroCardType, const QString&) override {}
    void processNewReadedFinger(const QByteArray&) override {}
};

struct Reply
{
    QByteArray data;
    bool isBinary = false;
};

// What the protocol says a frame gets back.
struct Expected
{
    enum Outcome
    {
        Nothing,
        // Bytes that are no JSON document: -32700, or -32600 for a lone JSON value; the checker tells which.
        NotJson,
        Error
    };
    Outcome outcome = Error;
    int code = 0;
    QString message;
    QJsonValue id;
    QString descriptionStart;
    // An unknown method or event: the description quotes its name, cut at 64 characters.
    QString quotedName;
    QString descriptionEnd;
};

struct Harness
{
    QTemporaryDir config;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<ServiceApp> app;
    std::unique_ptr<QWebSocket> client;
    QList<Reply> replies;
    bool disconnected = false;
};

Harness* harness = nullptr;

bool waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(replyWaitMs);
    // Sleeps until something happens; the tick bounds each sleep so that the deadline is seen.
    QTimer tick;
    tick.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void connectClient()
{
    harness->client.reset(new QWebSocket);
    harness->disconnected = false;
    QWebSocket* client = harness->client.get();
    QObject::connect(client, &QWebSocket::binaryMessageReceived, client, [](const QByteArray& data) {
        harness->replies.append({data, true});
    });
    QObject::connect(client, &QWebSocket::textMessageReceived, client, [](const QString& text) {
        harness->replies.append({text.toUtf8(), false});
    });
    QObject::connect(client, &QWebSocket::disconnected, client, [] { harness->disconnected = true; });
    client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(harness->app->servicePort())));
    if (!waitFor([client] { return client->state() == QAbstractSocket::ConnectedState; }))
        FuzzExpect::fail(
            QStringLiteral("the service port takes no connection: %1").arg(client->errorString()));
}

void startServicePort()
{
    harness->app->setQmlEngine(harness->engine.get());
    if (!harness->app->startServiceWebSocketServer(QStringLiteral("vezudede")))
        FuzzExpect::fail(
            QStringLiteral("the service port does not open on %1").arg(harness->app->servicePort()));
    connectClient();
}

// The scene's engine keeps its objects where the leak check does not look: it is taken down properly at the
// end of the run, before that check.
void tearDown()
{
    harness->client.reset();
    harness->app.reset();
    harness->engine.reset();
    delete harness;
    harness = nullptr;
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A name as an error description quotes it.
bool quotes(const QString& quoted, const QString& name)
{
    if (name.size() <= 64)
        return quoted == name;
    const QString cut = quoted.chopped(1);
    return quoted.endsWith(QChar(0x2026)) && (cut.size() == 64 || cut.size() == 63) && name.startsWith(cut);
}

Expected expectedReply(const QByteArray& frame)
{
    Expected expected;
    expected.id = QJsonValue(QJsonValue::Null);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(frame, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        expected.outcome = Expected::NotJson;
        return expected;
    }
    if (!document.isObject()) {
        expected.code = JsonRpcMessage::InvalidRequest;
        expected.message = QStringLiteral("Invalid Request");
        return expected;
    }
    const QJsonObject request = document.object();
    const QJsonValue id = request.value(QStringLiteral("id"));
    const bool idUsable = id.isUndefined() || id.isNull() || id.isString() || id.isDouble();
    if (idUsable && !id.isUndefined())
        expected.id = id;
    const QJsonValue method = request.value(QStringLiteral("method"));
    const QJsonValue params = request.value(QStringLiteral("params"));
    if (request.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")) || !method.isString() ||
        method.toString().isEmpty() || !idUsable ||
        !(params.isUndefined() || params.isObject() || params.isArray())) {
        expected.code = JsonRpcMessage::InvalidRequest;
        expected.message = QStringLiteral("Invalid Request");
        return expected;
    }

    const QString name = method.toString();
    if (name == QStringLiteral("subscribe")) {
        const QJsonValue event = params.toObject().value(QStringLiteral("event"));
        const QString eventName = event.isString() ? event.toString() : QString();
        expected.code = JsonRpcMessage::MethodNotFound;
        if (eventName.isEmpty()) {
            expected.message = QStringLiteral("Subscribe event is empty");
            expected.descriptionStart = QStringLiteral("Не указано событие");
            return expected;
        }
        if (eventName.compare(QStringLiteral("closeApplication"), Qt::CaseInsensitive) != 0) {
            expected.message = QStringLiteral("Subscribe event Not Found");
            expected.descriptionStart = QStringLiteral("Неизвестное событие (");
            expected.descriptionEnd = QStringLiteral("), поддерживаются подписки только на closeApplication");
            expected.quotedName = eventName;
            return expected;
        }
        expected.outcome = Expected::Nothing;
        return expected;
    }
    if (name.compare(QStringLiteral("showFullScreen"), Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("showMaximized"), Qt::CaseInsensitive) == 0) {
        expected.outcome = Expected::Nothing;
        return expected;
    }
    expected.code = JsonRpcMessage::MethodNotFound;
    expected.message = QStringLiteral("Method Not Found");
    expected.descriptionStart = QStringLiteral("Не найден метод: ");
    expected.quotedName = name;
    return expected;
}

// The held requests of a program that ends: a request is refused as closing, anything else gets its error.
Expected expectedWhenClosing(const QByteArray& frame)
{
    Expected expected = expectedReply(frame);
    if (expected.outcome == Expected::NotJson || expected.code == JsonRpcMessage::InvalidRequest)
        return expected;
    expected.outcome = Expected::Error;
    expected.code = JsonRpcMessage::ServerError;
    expected.message = QStringLiteral("Service Closing");
    expected.descriptionStart = QStringLiteral("Программа завершает работу");
    expected.quotedName.clear();
    expected.descriptionEnd.clear();
    return expected;
}

QJsonObject readReply(const Reply& reply, const QString& what)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply.data, &parseError);
    FuzzExpect::that(
        document.isObject(),
        QStringLiteral("%1 is no JSON object: %2").arg(what, QString::fromUtf8(reply.data.left(200))));
    FuzzExpect::that(document.toJson(QJsonDocument::Compact) == reply.data,
                     QStringLiteral("%1 is not compact JSON").arg(what));
    return document.object();
}

void checkReply(const Reply& reply, const Expected& expected, bool isBinary)
{
    const QJsonObject object = readReply(reply, QStringLiteral("the reply"));
    FuzzExpect::that(reply.isBinary == isBinary,
                     QStringLiteral("a %1 frame answered in a %2 frame")
                         .arg(isBinary ? QStringLiteral("binary") : QStringLiteral("text"),
                              reply.isBinary ? QStringLiteral("binary") : QStringLiteral("text")));
    if (expected.outcome == Expected::NotJson) {
        const int code = StandardErrorReply::code(object);
        const QString message = code == JsonRpcMessage::InvalidRequest ? QStringLiteral("Invalid Request")
                                                                       : QStringLiteral("Parse error");
        const QString mismatch = StandardErrorReply::mismatch(
            object, code == JsonRpcMessage::InvalidRequest ? code : int(JsonRpcMessage::ParseError), message,
            expected.id);
        FuzzExpect::that(mismatch.isEmpty(),
                         QStringLiteral("bytes that are no JSON document: %1").arg(mismatch));
        return;
    }
    const QString mismatch = StandardErrorReply::mismatch(object, expected.code, expected.message,
                                                          expected.id, expected.descriptionStart);
    FuzzExpect::that(mismatch.isEmpty(), QStringLiteral("reply: %1").arg(mismatch));
    if (!expected.quotedName.isEmpty()) {
        const QString description = StandardErrorReply::description(object);
        FuzzExpect::that(description.endsWith(expected.descriptionEnd),
                         QStringLiteral("description \"%1\" does not end with \"%2\"")
                             .arg(description, expected.descriptionEnd));
        const QString quoted =
            description.mid(expected.descriptionStart.size()).chopped(expected.descriptionEnd.size());
        FuzzExpect::that(
            quotes(quoted, expected.quotedName),
            QStringLiteral("description \"%1\" does not quote \"%2\"").arg(description, expected.quotedName));
    }
}

void sendFrame(const QByteArray& frame, bool isBinary)
{
    if (isBinary)
        harness->client->sendBinaryMessage(frame);
    else
        harness->client->sendTextMessage(QString::fromUtf8(frame));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzExpect::quietQtMessages();
    // Qt gets an argument list of its own: libFuzzer reads its flags from the real one afterwards.
    static int argc = 1;
    static char name[] = "fuzz_serviceframe";
    static char* argv[] = {name, nullptr};
    // Never destroyed: its clean-up routines would run after the statics they clean up are gone.
    new QCoreApplication(argc, argv);

    harness = new Harness;
    std::atexit(tearDown);
    if (!harness->config.isValid())
        FuzzExpect::fail(QStringLiteral("no temporary folder for the settings"));
    ks::config::Info::pathInitialize(harness->config.path());
    SettingsHandler::initialize(harness->config.path());
    QFile settings(harness->config.filePath(QStringLiteral("settings.ini")));
    if (!settings.open(QIODevice::WriteOnly))
        FuzzExpect::fail(QStringLiteral("the settings file cannot be written"));
    settings.write(QStringLiteral("[websocket_server]\nlocal_port=%1\n").arg(freePort()).toUtf8());
    settings.close();
    SettingsHandler::getInstance()->reload();

    // A scene that is an object, not a window: the window requests find nothing to show, which is all the
    // same to the port.
    harness->engine.reset(new QQmlApplicationEngine);
    harness->engine->loadData("import QtQml\nQtObject { objectName: \"scene\" }\n");
    if (harness->engine->rootObjects().size() != 1)
        FuzzExpect::fail(QStringLiteral("the stand-in scene was not created"));
    harness->app.reset(new ServiceApp);
    harness->app->fillSettings();
    startServicePort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0 || size > size_t(VaroQmlApp::maxServiceMessageBytes))
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
    FuzzExpect::setInput(input);
    const int how = input.at(0);
    const bool isBinary = how & 1;
    const bool isHeld = how & 2;
    const bool isClosing = isHeld && (how & 4);
    // What the port receives: a text frame carries the bytes as UTF-8 text.
    const QByteArray frame = isBinary ? input.mid(1) : QString::fromUtf8(input.mid(1)).toUtf8();

    // A method the port does not serve, with an id of its own: its reply is the end mark.
    const JsonRpcRequest sentinelRequest(QStringLiteral("fuzz.sentinel"), QUuid::createUuid());
    const QString sentinelId = JsonRpcMessage::uuidToString(sentinelRequest.requestId());
    const QByteArray sentinel = QJsonDocument(sentinelRequest.jsonData()).toJson(QJsonDocument::Compact);
    harness->replies.clear();

    if (isHeld)
        harness->app->setQmlEngine(nullptr);
    sendFrame(frame, isBinary);
    sendFrame(sentinel, true);
    if (isHeld) {
        if (!waitFor([] { return harness->app->heldServiceMessageCount() == 2; }))
            FuzzExpect::fail(QStringLiteral("%1 of 2 frames held before the scene")
                                 .arg(harness->app->heldServiceMessageCount()));
        FuzzExpect::that(harness->replies.isEmpty(), QStringLiteral("a reply before the scene is up"));
        if (isClosing)
            harness->app->stopServiceWebSocketServer();
        else
            harness->app->setQmlEngine(harness->engine.get());
    }

    const auto sentinelAnswered = [&sentinelId] {
        for (const Reply& reply : std::as_const(harness->replies)) {
            if (QJsonDocument::fromJson(reply.data).object().value(QStringLiteral("id")) ==
                QJsonValue(sentinelId))
                return true;
        }
        return false;
    };
    if (!waitFor([&] { return sentinelAnswered() || harness->disconnected; }) || !sentinelAnswered())
        FuzzExpect::fail(isClosing ? QStringLiteral("a held request got no reply before the port closed")
                                   : QStringLiteral("the request after the input got no reply"));

    // Everything before the sentinel's reply came from the input, and the sentinel's reply came last.
    const QJsonObject sentinelReply =
        readReply(harness->replies.last(), QStringLiteral("the sentinel's reply"));
    const QString sentinelMismatch =
        isClosing ? StandardErrorReply::mismatch(sentinelReply, JsonRpcMessage::ServerError,
                                                 QStringLiteral("Service Closing"), sentinelId)
                  : StandardErrorReply::mismatch(sentinelReply, JsonRpcMessage::MethodNotFound,
                                                 QStringLiteral("Method Not Found"), sentinelId);
    FuzzExpect::that(sentinelMismatch.isEmpty(),
                     QStringLiteral("the sentinel's reply: %1").arg(sentinelMismatch));
    FuzzExpect::that(harness->replies.last().isBinary,
                     QStringLiteral("the sentinel answered in a text frame"));

    const Expected expected = isClosing ? expectedWhenClosing(frame) : expectedReply(frame);
    const qsizetype inputReplies = harness->replies.size() - 1;
    const int expectedReplies = expected.outcome == Expected::Nothing ? 0 : 1;
    FuzzExpect::that(
        inputReplies == expectedReplies,
        QStringLiteral("%1 replies to the input, %2 expected").arg(inputReplies).arg(expectedReplies));
    if (expectedReplies == 1)
        checkReply(harness->replies.first(), expected, isBinary);

    if (isClosing) {
        // The port closed with the program: the connection goes, and the next input finds a port again.
        if (!waitFor([] { return harness->disconnected; }))
            FuzzExpect::fail(QStringLiteral("the connection outlives the closed port"));
        startServicePort();
    } else {
        FuzzExpect::that(!harness->disconnected, QStringLiteral("the port closed the connection"));
    }
    return 0;
}

// Device-service simulator: `devices serve` runs the local device service that the workstation's readers
// connect to; every other command is a one-shot client of a running service (docs/devices.md).

#include "demodocuments.h"
#include "devicebridgeclient.h"
#include "devicecommandclient.h"
#include "deviceeventfactory.h"
#include "deviceservice.h"
#include "syntheticfinger.h"
#include "unixsignalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {

// These numbers are the process's exit status and are spelled out in the usage text below, so the
// two must change together. ServiceError also covers a "serve" that can't open its port and an
// "error" answer from the service.
enum ExitCode
{
    Ok = 0,
    UsageError = 1,
    ServiceError = 2,
    NobodyListening = 3
};

// Returns the code it is given, so that main can print and leave in one statement. Messages go to
// stderr, which keeps stdout for results that scripts read. The default code suits bad arguments;
// service failures must pass ServiceError themselves.
int fail(const QString& text, int code = UsageError)
{
    std::fprintf(stderr, "devices: %s\n", qPrintable(text));
    return code;
}

// Shown both in the help and after a usage error. It is converted with fromLatin1, so keep it
// plain ASCII: a UTF-8 character would come out as several wrong ones.
const char* usage = R"(commands:
  serve                          run the device service (until SIGTERM/SIGINT)
  card <number>                  a card read: decimal ("0004512345") or facility,number ("068,56025")
  finger <image file | name>     a fingerprint image: a file, or a synthetic finger ("guard1-right-thumb")
  visitor-finger <preset>        a visitor's finger at pass issue: left, right (the two thumbs; --take for
                                 another take, --visitor for another person), smudged (too poor to use),
                                 enrolled (a thumb the server knows as an employee's)
  document <json file | visitor> a scanned document: a JSON file, or a demo visitor (see "visitors")
  error <card|finger|document> <text>   a reader error
  raw <text>                     any text line to the listeners (malformed-message tests)
  disconnect                     drop every listener connection
  status                         listeners per device
  visitors                       the demo visitors' names
  synth <name> <file>            write a synthetic fingerprint image to a file (no service needed)
exit codes: 0 delivered, 1 bad arguments, 2 no service or no answer, 3 nobody listens to that device)";

} // namespace

// "serve", "visitors" and "synth" finish early, without contacting a service. Each other command
// becomes one JSON request, and the answer to it is turned into a line of output and an exit code.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devices"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Device-service simulator: card reader, fingerprint reader and "
                       "document scanner of the guard workstation.\n") +
        QString::fromLatin1(usage));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("host"),
         QStringLiteral("Service address (default: [device_bridge] host, 127.0.0.1)."),
         QStringLiteral("address")},
        {QStringLiteral("port"),
         QStringLiteral(
             "Service port (default: VARO_DEVICES_PORT, else [device_bridge] port, else 8790); serve "
             "--port 0 picks a free port."),
         QStringLiteral("port")},
        {QStringLiteral("wait"), QStringLiteral("Wait up to this many ms for a listener of the device."),
         QStringLiteral("ms"), QStringLiteral("0")},
        {QStringLiteral("timeout"),
         QStringLiteral("Give up on the service after this many ms (default 3000)."), QStringLiteral("ms"),
         QStringLiteral("3000")},
        {QStringLiteral("type"), QStringLiteral("Card type (Varo::VaroCardType, default 1)."),
         QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("name"), QStringLiteral("Card kind text of the reader."), QStringLiteral("text"),
         QStringLiteral("Em-Marine")},
        {QStringLiteral("take"), QStringLiteral("Take of a synthetic finger (default 0)."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("blur"), QStringLiteral("Blur radius of a synthetic finger in pixels."),
         QStringLiteral("px"), QStringLiteral("0")},
        {QStringLiteral("contrast"),
         QStringLiteral("Ridge contrast of a synthetic finger, 0..1 (default 1)."), QStringLiteral("c"),
         QStringLiteral("1")},
        {QStringLiteral("visitor"), QStringLiteral("Whose thumbs visitor-finger presents (default visitor)."),
         QStringLiteral("name"), QStringLiteral("visitor")},
        {QStringLiteral("device"), QStringLiteral("Device whose listeners get a raw line (default: all)."),
         QStringLiteral("device")},
    });
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("See the list above."));
    // Handles --help and unknown options by ending the process here, so the code below sees only
    // options that were declared above.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return fail(QStringLiteral("no command\n") + QString::fromLatin1(usage));
    const QString command = args.first();

    QString host = parser.isSet(QStringLiteral("host")) ? parser.value(QStringLiteral("host"))
                                                        : DeviceBridgeClient::configuredHost();
    // Lowest priority first: the configured port, then VARO_DEVICES_PORT, then --port. With
    // VARO_DEVICES_PORT=9000 and --port 0 the result is 0, and the variable's text is not even
    // parsed.
    quint16 port = DeviceBridgeClient::configuredPort();
    const QByteArray envPort = qgetenv("VARO_DEVICES_PORT");
    // Starts as true because the configured port is not parsed from text here. toUInt clears it
    // for text such as "abc", and the command then ends with exit code 1.
    bool portOk = true;
    if (parser.isSet(QStringLiteral("port")))
        port = quint16(parser.value(QStringLiteral("port")).toUInt(&portOk));
    else if (!envPort.isEmpty())
        port = quint16(envPort.toUInt(&portOk));
    if (!portOk)
        return fail(QStringLiteral("bad port"));

    if (command == QLatin1String("serve")) {
        // Connected before the service listens, so that a termination request ends exec() through
        // quit() and the service is destroyed in the normal way.
        UnixSignalWatcher signalWatcher;
        QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app,
                         &QCoreApplication::quit);
        DeviceService service;
        QString error;
        // QHostAddress takes a literal address and does no name lookup. Port 0 is passed on as it
        // is and lets the system pick a free port, which is why the ready line prints
        // service.port() and not the requested one.
        if (!service.listen(QHostAddress(host), port, &error))
            return fail(QStringLiteral("can't listen on %1:%2: %3").arg(host).arg(port).arg(error),
                        ServiceError);
        // One machine-readable line that launchers wait for.
        std::printf("devices: ready port=%u\n", service.port());
        // Stdout is buffered when it goes to a pipe, and exec() doesn't return until the service
        // stops. Without the flush a launcher would keep waiting for the ready line.
        std::fflush(stdout);
        return app.exec();
    }
    if (command == QLatin1String("visitors")) {
        for (const QString& name : DemoDocuments::names())
            std::printf("%s\n", qPrintable(name));
        return Ok;
    }
    if (command == QLatin1String("synth")) {
        // The count includes the command itself, so 3 means a name and a file. The checks further
        // down count the same way.
        if (args.size() != 3)
            return fail(QStringLiteral("usage: devices synth <name> <file>"));
        SyntheticFinger::Options options;
        options.blurRadius = parser.value(QStringLiteral("blur")).toDouble();
        options.contrast = parser.value(QStringLiteral("contrast")).toDouble();
        if (!SyntheticFinger::image(args.at(1), parser.value(QStringLiteral("take")).toInt(), options)
                 .save(args.at(2)))
            return fail(QStringLiteral("can't write %1").arg(args.at(2)));
        return Ok;
    }

    QJsonObject request;
    QString error;
    // Wraps an event in a "send" request. With --wait 500 the result is
    // {"command":"send","event":{...},"wait_ms":500}; without the option wait_ms is 0.
    auto sendEvent = [&](const QJsonObject& event) {
        return QJsonObject{{QStringLiteral("command"), QStringLiteral("send")},
                           {QStringLiteral("event"), event},
                           {QStringLiteral("wait_ms"), parser.value(QStringLiteral("wait")).toInt()}};
    };
    // Name and argument count are tested together, so "card" without a number matches no branch
    // and ends in the usage error at the bottom.
    if (command == QLatin1String("card") && args.size() == 2) {
        const QJsonObject event =
            DeviceEventFactory::card(args.at(1), parser.value(QStringLiteral("type")).toInt(),
                                     parser.value(QStringLiteral("name")), &error);
        // The factory reports failure as an empty object with the reason in error. Checking it
        // here keeps an empty event from being sent; the branches below follow the same rule.
        if (event.isEmpty())
            return fail(error);
        request = sendEvent(event);
    } else if (command == QLatin1String("finger") && args.size() == 2) {
        const QJsonObject event =
            DeviceEventFactory::finger(args.at(1), parser.value(QStringLiteral("take")).toInt(),
                                       parser.value(QStringLiteral("blur")).toDouble(),
                                       parser.value(QStringLiteral("contrast")).toDouble(), &error);
        if (event.isEmpty())
            return fail(error);
        request = sendEvent(event);
    } else if (command == QLatin1String("visitor-finger") && args.size() == 2) {
        // Takes only --visitor and --take. --blur and --contrast are not passed on, so they have
        // no effect on this command.
        const QJsonObject event =
            DeviceEventFactory::visitorFinger(args.at(1), parser.value(QStringLiteral("visitor")),
                                              parser.value(QStringLiteral("take")).toInt(), &error);
        if (event.isEmpty())
            return fail(error);
        request = sendEvent(event);
    } else if (command == QLatin1String("document") && args.size() == 2) {
        const QJsonObject event = DeviceEventFactory::document(args.at(1), &error);
        if (event.isEmpty())
            return fail(error);
        request = sendEvent(event);
    } else if (command == QLatin1String("error") && args.size() == 3) {
        // The text must be a single argument, so a message with spaces needs quotes in the shell;
        // otherwise the count is above 3 and the command is refused.
        const QJsonObject event = DeviceEventFactory::error(args.at(1), args.at(2), &error);
        if (event.isEmpty())
            return fail(error);
        request = sendEvent(event);
    } else if (command == QLatin1String("raw") && args.size() == 2) {
        // Not built by sendEvent, so the request has no wait_ms. The "device" key is added only
        // when the option is given, and its absence stands for all devices.
        request = {{QStringLiteral("command"), QStringLiteral("raw")}, {QStringLiteral("text"), args.at(1)}};
        if (parser.isSet(QStringLiteral("device")))
            request.insert(QStringLiteral("device"), parser.value(QStringLiteral("device")));
    } else if ((command == QLatin1String("disconnect") || command == QLatin1String("status")) &&
               args.size() == 1) {
        request = {{QStringLiteral("command"), command}};
    } else {
        // The two-argument arg() fills both places in one pass, so a "%2" typed by the user stays
        // as typed.
        return fail(QStringLiteral("bad command or arguments: %1\n%2")
                        .arg(args.join(' '), QString::fromLatin1(usage)));
    }

    // The service may hold an event for the whole wait before it answers, so the wait is added to
    // the client's limit: --wait 5000 with the default timeout gives 8000 ms. With 3000 alone the
    // client would give up first.
    const int timeout =
        parser.value(QStringLiteral("timeout")).toInt() + parser.value(QStringLiteral("wait")).toInt();
    QJsonObject answer;
    // Anything but Answered means there is no answer to interpret, so error holds the reason and
    // the exit code is 2.
    if (DeviceCommandClient::request(host, port, request, timeout, &answer, &error) !=
        DeviceCommandClient::Answered)
        return fail(error, ServiceError);
    // The answer's "event" field selects how the rest is read. Kinds other than error, status and
    // done are taken as a delivery report.
    const QString kind = answer.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("error"))
        return fail(answer.value(QStringLiteral("text")).toString(), ServiceError);
    if (kind == QLatin1String("status")) {
        std::printf("%s\n", QJsonDocument(answer.value(QStringLiteral("listeners")).toObject())
                                .toJson(QJsonDocument::Compact)
                                .constData());
        return Ok;
    }
    // Closing no connections also counts as success: "closed 0" still exits with 0.
    if (kind == QLatin1String("done")) {
        std::printf("closed %d\n", answer.value(QStringLiteral("closed")).toInt());
        return Ok;
    }
    // A missing count reads as 0. So "delivered 2" exits with 0, while "delivered 0" exits with 3,
    // which lets a script tell an unheard event from a missing service.
    const int delivered = answer.value(QStringLiteral("delivered")).toInt();
    std::printf("delivered %d\n", delivered);
    return delivered > 0 ? Ok : NobodyListening;
}

// The stand-in application server: the demo installation for the workstation, its tests and benchmarks.

#include "appserver.h"
#include "unixsignalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {
// The range is checked before the cast, which would wrap: 70000 parses as a number but would
// become port 4464. Text that is no number clears ok as well.
quint16 portOption(const QCommandLineParser& parser, const QString& name, bool* ok)
{
    const uint port = parser.value(name).toUInt(ok);
    *ok = *ok && port <= 65535;
    return quint16(port);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("appserver"));
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-warning}warning: %{endif}%{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in application server: HTTP API and control paths, JSON-RPC WebSocket, demo installation."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("http-port"),
         QStringLiteral("HTTP port (API, photos, /control/); 0 = any free port."), QStringLiteral("port"),
         QStringLiteral("8788")},
        {QStringLiteral("ws-port"), QStringLiteral("WebSocket port; 0 = any free port."),
         QStringLiteral("port"), QStringLiteral("8787")},
        {QStringLiteral("bind"), QStringLiteral("Address to listen on (default loopback)."),
         QStringLiteral("address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("store"),
         QStringLiteral("SQLite file of the store; created and seeded when empty. Default: in memory."),
         QStringLiteral("path"), QStringLiteral(":memory:")},
        {QStringLiteral("clients"), QStringLiteral("Number of people in a new store (default 260)."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("seed"), QStringLiteral("Random seed of a new store."), QStringLiteral("n"),
         QStringLiteral("0")},
        {QStringLiteral("seed-only"),
         QStringLiteral("Create and seed the store, print how long it took, and exit.")},
        {QStringLiteral("fault"),
         QStringLiteral(
             "Arm a fault at start: slow|error|malformed|silent|disconnect[:count] (count 0 = until "
             "POST /control/resume)."),
         QStringLiteral("mode")},
    });
    // Handles --help and unknown options by ending the process, so the code below sees only
    // options that were declared.
    parser.process(app);

    AppServer::Options options;
    bool ok = true;
    options.httpPort = portOption(parser, QStringLiteral("http-port"), &ok);
    // portOption overwrites ok, so the second port is read only when the first was good; otherwise
    // a valid second port would hide the error.
    if (ok)
        options.wsPort = portOption(parser, QStringLiteral("ws-port"), &ok);
    // Takes numeric addresses only. A host name such as "localhost" is not resolved and gives a
    // null address, which is refused below.
    options.address = QHostAddress(parser.value(QStringLiteral("bind")));
    if (!ok || options.address.isNull()) {
        std::fprintf(stderr, "appserver: bad port or address\n");
        // Exit code 2 means bad arguments, and 1 below means that the server could not start.
        return 2;
    }
    options.storePath = parser.value(QStringLiteral("store"));
    // Text that is not a number becomes 0 here and for the seed, the same value as when the option
    // is left out.
    options.clients = parser.value(QStringLiteral("clients")).toInt();
    options.seed = parser.value(QStringLiteral("seed")).toUInt();
    options.fault = parser.value(QStringLiteral("fault"));

    options.seedOnly = parser.isSet(QStringLiteral("seed-only"));

    // SIGTERM and SIGINT end the event loop, so that a file store is closed cleanly.
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, &QCoreApplication::quit);
    // Declared after the application and the signal watcher, so it is destroyed before them, while
    // the application object still exists.
    AppServer server;
    QString error;
    if (!server.start(options, &error)) {
        std::fprintf(stderr, "appserver: %s\n", qPrintable(error));
        return 1;
    }
    // The seeding has been done inside start by now, so this mode only reports and leaves without
    // entering the event loop.
    if (options.seedOnly) {
        std::printf("appserver: seeded clients=%d seed_ms=%lld\n", server.clientCount(), server.seedMs());
        return 0;
    }
    // The ports printed below are asked of the server and not taken from the options, where 0
    // stands for any free port.
    const QString host = options.address.toString();
    // One machine-readable line that launchers wait for.
    std::printf("appserver: ready ws=%u http=%u control=http://%s:%u/control/ clients=%d seed_ms=%lld\n",
                server.wsPort(), server.httpPort(), qPrintable(host), server.httpPort(), server.clientCount(),
                server.seedMs());
    // Standard output is usually block-buffered when it is a pipe, so without the flush a launcher
    // could wait for a line that is still in the buffer.
    std::fflush(stdout);
    const int code = app.exec();
    // A launcher that waits for this server learns why it ended from its log.
    if (code != 0)
        std::fprintf(stderr, "appserver: event loop ended with code %d\n", code);
    return code;
}

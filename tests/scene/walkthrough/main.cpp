// The demo's walk-through of pass issue, a guest group and a card taken back, on the real scene and the
// program's own objects. scripts/demo runs it against its stand-in server and device simulator; alone it
// starts its own ones.
#include "demowalkthrough.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTextStream>

// Turns the command line into DemoWalkthrough::Options and the round's outcome into an exit code:
// 0 when run() went through, 1 when it stopped with a reason, 2 when the server ports do not fit
// together.
int main(int argc, char* argv[])
{
    // Screenshots need the X server's platform, chosen before the application exists.
    for (int i = 1; i + 1 < argc; ++i) {
        // Read by hand, since the parser below needs the application object. The loop stops one
        // short of argc, so argv[i + 1] is always a real argument; if the option is repeated, the
        // last folder wins.
        if (qstrcmp(argv[i], "--screenshots") == 0)
            qputenv("VARO_SCREENSHOT_DIR", argv[i + 1]);
    }
    // Has to come before the next line: Qt loads its platform plugin while QGuiApplication is
    // constructed.
    SceneDriver::selectPlatform();
    QGuiApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A guard's round on the workstation's scene: a visitor's pass issued, a guest group let in, the "
        "temporary card taken back; a screenshot and a caption at each step."));
    parser.addHelpOption();
    const QCommandLineOption httpPort(QStringLiteral("http-port"),
                                      QStringLiteral("HTTP port of a running stand-in server."),
                                      QStringLiteral("port"));
    const QCommandLineOption wsPort(QStringLiteral("ws-port"),
                                    QStringLiteral("WebSocket port of the running stand-in server."),
                                    QStringLiteral("port"));
    const QCommandLineOption devicesPort(QStringLiteral("devices-port"),
                                         QStringLiteral("Port of a running device simulator."),
                                         QStringLiteral("port"), QStringLiteral("8790"));
    const QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                         QStringLiteral("Folder for the screenshots and captions.txt."),
                                         QStringLiteral("folder"));
    const QCommandLineOption first(QStringLiteral("first"), QStringLiteral("Number of the first screenshot."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption groupSize(QStringLiteral("group-size"),
                                       QStringLiteral("Guests in the group (1 to 100)."), QStringLiteral("n"),
                                       QStringLiteral("6"));
    parser.addOptions({httpPort, wsPort, devicesPort, screenshots, first, groupSize});
    // Ends the process itself on --help or an unknown option, so nothing below runs then.
    parser.process(application);

    DemoWalkthrough::Options options;
    // A port left out is an empty string, which toUInt() turns into 0, the value that asks for an
    // own server.
    options.httpPort = quint16(parser.value(httpPort).toUInt());
    options.wsPort = quint16(parser.value(wsPort).toUInt());
    // Left out, this is 8790 from the option's default, not 0.
    options.devicesPort = quint16(parser.value(devicesPort).toUInt());
    options.screenshotDir = parser.value(screenshots);
    options.firstNumber = qMax(1, parser.value(first).toInt());
    // Text that is no number counts as 0 and becomes 1; 250 becomes 100.
    options.groupSize = qBound(1, parser.value(groupSize).toInt(), 100);
    // True when just one port is 0: 8080 with 0 is refused, while two zeros or two set ports pass.
    if ((options.httpPort == 0) != (options.wsPort == 0)) {
        QTextStream(stderr) << "walkthrough: --http-port and --ws-port go together\n";
        return 2;
    }

    // Declared after the application, so it is destroyed first, while Qt is still up.
    DemoWalkthrough walkthrough(options);
    if (!walkthrough.run()) {
        QTextStream(stderr) << "walkthrough: stopped: " << walkthrough.failure() << Qt::endl;
        // The reason goes to both streams, so it still shows when one is redirected.
        QTextStream(stdout) << "demo: the walk-through stopped: " << walkthrough.failure() << Qt::endl;
        return 1;
    }
    return 0;
}

/*
 * Brings up the surroundings of an application-object test and drives them. start() launches the
 * server and the device simulator, writes their ports into settings.ini, loads it and then starts
 * the process-wide connection; the helpers count on that having succeeded. The card, finger,
 * document and error helpers each become one simulator command in runDevices(), while the image
 * and session helpers read the server's /control paths. Failures come back as false, an empty
 * value or -1, so the test decides how to report them.
 */
#include "workstationfixture.h"
#include "freeport.h"
#include "testtimeout.h"

#include "info.h"
#include "replywatcher.h"
#include "securityqmlapp.h"
#include "settingshandler.h"
#include "varowebsocketconnection.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

WorkstationFixture::WorkstationFixture() = default;

WorkstationFixture::~WorkstationFixture()
{
    // The members are destroyed after this body, so the connection stops while the server object
    // still exists.
    VaroWebSocketConnection::globalInstance()->stop();
    m_devices.stop();
}

// Each step needs the one before: the settings need the ports, and the connection needs the
// settings. On failure *error holds the reason, so the pointer must be valid.
bool WorkstationFixture::start(QString* error)
{
    if (!m_server.start()) {
        *error = m_server.errorString();
        return false;
    }

    if (!m_devices.start()) {
        *error = m_devices.errorString();
        return false;
    }

    // The application object of a test listens there later; until then no test beside this one takes it.
    m_servicePort = std::make_unique<FreePort>();
    const QJsonObject fixture = demo();
    // The server enrols the demo thumbs in the background; the first image waits for that to end.
    if (fingerImage(guard(1).value(QLatin1String("client_id")).toString(), 0).isEmpty()) {
        *error = QStringLiteral("the stand-in server gave no fingerprint image of the first guard");
        return false;
    }
    QFile settings(m_config.filePath(QStringLiteral("settings.ini")));
    if (!settings.open(QIODevice::WriteOnly)) {
        *error = settings.errorString();
        return false;
    }
    // The two-argument arg() fills %1 and %2 in one pass; each later arg() takes the lowest marker
    // left, so the order must stay device port, service uuid, service port.
    settings.write(QStringLiteral("[application_server]\n"
                                  "websocket_url=%1\n"
                                  "http_url=%2\n"
                                  "[card_reader]\ntype=bridge\n"
                                  "[finger_reader]\ntype=bridge\n"
                                  "[udl_reader]\ntype=bridge\n"
                                  "[plugins]\npath=" VARO_BIN_DIR "/plugins\n"
                                  "[device_bridge]\nhost=127.0.0.1\nport=%3\nreconnect_ms=200\n"
                                  "[service]\nlocal_service_uuid=%4\n"
                                  "[websocket_server]\nlocal_port=%5\n"
                                  "[main]\nlocal_max_session_timeout=30\n")
                       .arg(m_server.wsUrl().toString(), m_server.httpUrl().toString())
                       .arg(m_devices.port())
                       .arg(fixture.value(QLatin1String("service_uuid")).toString())
                       .arg(m_servicePort->port())
                       .toUtf8());
    // Closing flushes the buffered text, so the file is complete before it is read by path below.
    settings.close();
    ks::config::Info::pathInitialize(m_config.path());
    SettingsHandler::initialize(m_config.path());

    // No URL is passed here, so the settings have to be loaded first.
    VaroWebSocketConnection::globalInstance()->start(QThread::InheritPriority);
    if (!waitConnected()) {
        *error = QStringLiteral("the connection to the stand-in server did not come up");
        return false;
    }
    return true;
}

QJsonObject WorkstationFixture::guard(int number)
{
    // Numbers start at 1: guard(1) reads index 0. A number outside the list gives an empty object.
    return demo().value(QLatin1String("guards")).toArray().at(number - 1).toObject();
}

bool WorkstationFixture::waitConnected(int timeoutMs)
{
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (!connection->isConnected() && !deadline.hasExpired())
        QTest::qWait(20);
    // Asked once more after the loop, so a connection made during the last 20 ms wait still
    // counts.
    return connection->isConnected();
}

// Takes the command name first; the list must not be empty, because the failure message reads its
// first entry.
bool WorkstationFixture::runDevices(const QStringList& arguments)
{
    // The event loop keeps turning, so the readers of this process stay connected while the command runs.
    const DeviceSimulatorRunner::Result result =
        m_devices.run(arguments + QStringList{QStringLiteral("--wait"), QStringLiteral("5000")});
    if (result.exitCode == 0)
        return true;
    qWarning().noquote() << "devices" << arguments.first() << "failed with" << result.exitCode << result.err;
    return false;
}

QByteArray WorkstationFixture::fingerImage(const QString& clientId, int finger)
{
    const AppServerProcess::HttpReply reply = m_server.http(
        "GET", QStringLiteral("/control/fingerprint?client_id=%1&finger=%2").arg(clientId).arg(finger), {},
        60000);
    // A status other than 200 becomes an empty array, which start() treats as failure.
    return reply.status == 200 ? reply.body : QByteArray();
}

bool WorkstationFixture::presentCard(qint64 uid)
{
    return runDevices({QStringLiteral("card"), QString::number(uid)});
}

bool WorkstationFixture::presentFinger(const QByteArray& image)
{
    // Counts across calls, so each image gets its own file: finger1.png, then finger2.png.
    static int counter = 0;
    const QString path = m_files.filePath(QStringLiteral("finger%1.png").arg(++counter));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return false;
    // The simulator gets only the path, so the data must be on disk before the command runs.
    file.close();
    return runDevices({QStringLiteral("finger"), path});
}

bool WorkstationFixture::scanDocument(const QString& visitor)
{
    // The same command as in the overload below, given a visitor's name instead of a file path.
    return runDevices({QStringLiteral("document"), visitor});
}

bool WorkstationFixture::scanDocument(const QJsonObject& document)
{
    static int counter = 0;
    const QString path = m_files.filePath(QStringLiteral("document%1.json").arg(++counter));
    QFile file(path);
    // Even an empty object serialises to some bytes, so zero or less means the write failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson()) <= 0)
        return false;
    file.close();
    return runDevices({QStringLiteral("document"), path});
}

bool WorkstationFixture::presentVisitorFinger(const QString& preset, int take)
{
    return runDevices(
        {QStringLiteral("visitor-finger"), preset, QStringLiteral("--take"), QString::number(take)});
}

bool WorkstationFixture::readerError(const QString& device, const QString& text)
{
    return runDevices({QStringLiteral("error"), device, text});
}

int WorkstationFixture::sessionCalls(const QString& method)
{
    const QJsonObject calls = m_server.control(QStringLiteral("/control/session_calls"), {}, false);
    // -1 tells a method missing from the reply apart from one counted as 0.
    return calls.contains(method) ? calls.value(method).toInt() : -1;
}

QJsonObject WorkstationFixture::lastRegistration()
{
    return m_server.control(QStringLiteral("/control/session_calls"), {}, false)
        .value(QLatin1String("last_register"))
        .toObject();
}

bool WorkstationFixture::barrier(int timeoutMs)
{
    return ReplyWatcher::roundTrip(timeoutMs);
}

bool WorkstationFixture::signInByPin(VezudedeQmlApp& app, const QString& pin, int timeoutMs)
{
    // The spy exists before the call, so an early answer is not missed.
    QSignalSpy authSpy(&app, &VaroQmlApp::auth);
    // The answer comes from the server, never from the call itself.
    if (app.authByPin(pin))
        return false;
    // The signal alone is not enough: it must have come exactly once, and the object must then
    // report itself authorized.
    return QTest::qWaitFor([&authSpy] { return authSpy.count() == 1; }, testTimeout(timeoutMs)) &&
           app.isAuthorized();
}

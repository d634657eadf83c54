/*
 * Runs the workstation within the test process and tears it down again. start() works in stages
 * that feed one another: the services give their ports and the demo data, these go into a settings
 * file, and the objects and the scene are then built on that configuration. Once it has returned
 * true, a test acts through the device commands, which end in runDevices(), and looks at the
 * result through the objects and window(). Both waiting and running commands keep the event loop
 * turning, because the scene lives in this same process.
 */
#include "sceneprogram.h"

#include "checkpointopenobject.h"
#include "freeport.h"
#include "guestmemosecurityobject.h"
#include "info.h"
#include "keydeskobject.h"
#include "securityqmlapp.h"
#include "settingshandler.h"
#include "testtimeout.h"
#include "varoclientlocationstatistic.h"
#include "varovezudedeapisettings.h"
#include "varowebsocketconnection.h"
#include "vezudedestartup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>

// Defined here and not in the header, because the unique_ptr members need the complete types,
// which the header only forward-declares.
SceneProgram::SceneProgram() = default;

// Also runs after a start() that stopped halfway; resetting a pointer that was not filled yet does
// nothing. After this body the remaining members go in reverse order of declaration, so the
// temporary folder is removed after the objects that were configured from it.
SceneProgram::~SceneProgram()
{
    // The scene goes first, while the objects it refers to still exist.
    engine_.reset();
    guestMemoObject_.reset();
    keyDesk_.reset();
    checkPointOpenObject_.reset();
    settings_.reset();
    statistic_.reset();
    app_.reset();
    VaroWebSocketConnection::globalInstance()->stop();
    devices_.stop();
}

// Guards count from 1, so guard 1 is element 0 of the array. A number outside the list, or a call
// before start() has read the demo, gives an empty object and no error.
QJsonObject SceneProgram::guard(int number) const
{
    return demo_.value(QLatin1String("guards")).toArray().at(number - 1).toObject();
}

// Only the HTTP port decides the mode: with 0 there, start() launches its own services and ignores
// the other two ports.
void SceneProgram::useRunningServices(quint16 httpPort, quint16 wsPort, quint16 devicesPort)
{
    runningHttpPort_ = httpPort;
    runningWsPort_ = wsPort;
    runningDevicesPort_ = devicesPort;
}

bool SceneProgram::start(QString* error)
{
    const bool useRunning = runningHttpPort_ != 0;
    if (!root_.isValid() ||
        !(useRunning ? server_.attach(runningHttpPort_, runningWsPort_) : server_.start())) {
        *error = server_.errorString();
        return false;
    }
    // Read before the settings are written, since the service's uuid in them comes from the demo.
    // The copy serves guard() and demo() later without asking the server again.
    demo_ = server_.demo();
    if (useRunning) {
        devices_.attach(runningDevicesPort_);
    } else if (!devices_.start()) {
        *error = devices_.errorString();
        return false;
    }

    // The program's service socket listens there below; the hold stays so no test beside this one takes it.
    servicePort_ = std::make_unique<FreePort>();
    const QString configDir = root_.filePath(QStringLiteral("config"));
    QDir().mkpath(configDir);
    QFile settingsFile(configDir + QStringLiteral("/settings.ini"));
    if (!settingsFile.open(QIODevice::WriteOnly)) {
        *error = settingsFile.errorString();
        return false;
    }
    // The two-argument arg() fills %1 and %2 together; each later call fills the lowest place
    // left, so the calls must keep the order device port, uuid, service port.
    settingsFile.write(QStringLiteral("[application_server]\nwebsocket_url=%1\nhttp_url=%2\n"
                                      "[card_reader]\ntype=bridge\n"
                                      "[finger_reader]\ntype=bridge\n"
                                      "[udl_reader]\ntype=bridge\n"
                                      "[device_bridge]\nhost=127.0.0.1\nport=%3\nreconnect_ms=200\n"
                                      "[service]\nlocal_service_uuid=%4\n"
                                      "[websocket_server]\nlocal_port=%5\n"
                                      "[plugins]\npath=" VARO_BIN_DIR "/plugins\n")
                           .arg(server_.wsUrl().toString(), server_.httpUrl().toString())
                           .arg(devices_.port())
                           .arg(demo_.value(QLatin1String("service_uuid")).toString())
                           .arg(servicePort_->port())
                           .toUtf8());
    // Added after the [plugins] section, so the extra text has to open with a section header of
    // its own, or its first keys would belong to [plugins].
    settingsFile.write(extraSettings_);
    // Closing writes out what is still buffered, before the configuration is pointed at this
    // folder.
    settingsFile.close();

    // From here on in the program's order: configuration, fonts, types, objects, wiring, scene.
    ks::config::Info::pathInitialize(configDir);
    SettingsHandler::initialize(root_.path());
    VezudedeStartup::loadFonts();
    VezudedeStartup::registerQmlTypes();
    VezudedeStartup::registerStyle(
        VezudedeStartup::styleUrl(VezudedeStartup::localQmlPath(QStringLiteral("qml_settings"))));

    app_ = std::make_unique<VezudedeQmlApp>();
    app_->fillSettings();
    app_->startServiceWebSocketServer(QStringLiteral("vezudede"));
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    // The connection is shared by the whole process and may be running already, so it is started
    // only when it is not.
    if (!connection->isRunning())
        connection->start(QThread::InheritPriority);
    if (!waitServerConnected(true)) {
        *error = QStringLiteral("the connection to the stand-in server did not come up");
        return false;
    }

    statistic_ = std::make_unique<VaroClientLocationStatistic>(nullptr);
    settings_ = std::make_unique<VaroVezudedeApiSettings>();
    VezudedeStartup::loadServiceSettings(*settings_, *app_);
    VezudedeStartup::wireSettings(*settings_, *app_, *statistic_);
    checkPointOpenObject_ = std::make_unique<CheckPointOpenObject>();
    VezudedeStartup::wireCheckPointOpener(*settings_, *app_, *checkPointOpenObject_);
    keyDesk_ = VezudedeStartup::createKeyDesk(*app_);
    statistic_->refresh();

    engine_ = std::make_unique<QQmlApplicationEngine>();
    // VARO_SCENE_MAIN_QML: a main.qml file to drive instead of the compiled-in one, for work on the scene.
    const QString localMainQml = qEnvironmentVariable("VARO_SCENE_MAIN_QML");
    const QUrl mainQmlUrl = VezudedeStartup::mainQmlUrl(localMainQml);
    app_->setQmlEngine(engine_.get());
    app_->setMainQmlUrl(mainQmlUrl);
    guestMemoObject_ = std::make_unique<GuestMemoVezudedeObject>();
    guestMemoObject_->setMainQmlUrl(mainQmlUrl);
    guestMemoObject_->setQmlApplicationObject(app_.get());
    // The context properties are set before load(), because the scene's bindings look these names
    // up while it is being created.
    VezudedeStartup::setContextProperties(engine_->rootContext(), *app_, *settings_, *statistic_,
                                          *checkPointOpenObject_, *guestMemoObject_);
    VezudedeStartup::publishKeyDesk(engine_.get(), keyDesk_.get());
    engine_->load(mainQmlUrl);
    // load() returns nothing, so a scene that failed to load shows only as a missing root window.
    if (!window()) {
        *error = QStringLiteral("the main scene was not created");
        return false;
    }
    if (!QTest::qWaitForWindowExposed(window(), 10000)) {
        *error = QStringLiteral("the main window was not shown");
        return false;
    }
    return true;
}

// Searches from the back, as the engine appends new roots: with the roots window A, plain object,
// window B it returns B. Null before the engine exists or when no root is a window.
QQuickWindow* SceneProgram::window() const
{
    if (!engine_)
        return nullptr;
    const QList<QObject*> roots = engine_->rootObjects();
    for (auto it = roots.crbegin(); it != roots.crend(); ++it) {
        if (auto* window = qobject_cast<QQuickWindow*>(*it))
            return window;
    }
    return nullptr;
}

int SceneProgram::windowCount() const
{
    return engine_ ? int(engine_->rootObjects().size()) : 0;
}

// Looks every 20 ms and lets events run in between, then reads the state once more after the
// deadline. Without an application object it returns false at once, even when waiting for the link
// to be down.
bool SceneProgram::waitServerConnected(bool connected, int timeoutMs)
{
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (app_ && app_->isServerConnected() != connected && !deadline.hasExpired())
        QTest::qWait(20);
    return app_ && app_->isServerConnected() == connected;
}

bool SceneProgram::runDevices(const QStringList& arguments, QByteArray* output)
{
    // The event loop keeps turning so the readers of this process receive while the command runs.
    const DeviceSimulatorRunner::Result result =
        devices_.run(arguments + QStringList{QStringLiteral("--wait"), QStringLiteral("5000")});
    // The output is handed over before the exit code is judged, so a caller gets it for a failed
    // command too.
    if (output)
        *output = result.out;
    return result.exitCode == 0;
}

QStringList SceneProgram::demoVisitors()
{
    QByteArray output;
    if (!runDevices({QStringLiteral("visitors")}, &output))
        return {};
    QStringList names;
    // The output "a\r\nb\n" splits into three pieces: trimming removes the carriage return and the
    // empty last piece is dropped, which leaves a and b.
    for (const QByteArray& line : output.split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool SceneProgram::presentCard(qint64 uid)
{
    return runDevices({QStringLiteral("card"), QString::number(uid)});
}

bool SceneProgram::presentVisitorFinger(const QString& preset, int take, const QString& visitor)
{
    QStringList arguments{QStringLiteral("visitor-finger"), preset, QStringLiteral("--take"),
                          QString::number(take)};
    // The option is left out for an empty name, so preset left with take 2 becomes "visitor-finger
    // left --take 2".
    if (!visitor.isEmpty())
        arguments << QStringLiteral("--visitor") << visitor;
    return runDevices(arguments);
}

bool SceneProgram::scanDocument(const QString& visitor)
{
    return runDevices({QStringLiteral("document"), visitor});
}

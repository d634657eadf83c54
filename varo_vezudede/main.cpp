// The guard workstation: start-up in a fixed order, the long-lived objects and their wiring, the scene, and
// an orderly shutdown when the event loop ends.

#include "apihttpclient.h"
#include "applicationserversettings.h"
#include "checkpointopenobject.h"
#include "guestmemosecurityobject.h"
#include "info.h"
#include "jsonrpcrequest.h"
#include "keydeskobject.h"
#include "logshandler.h"
#include "securityqmlapp.h"
#include "settingshandler.h"
#include "startupsteps.h"
#include "unixsignalwatcher.h"
#include "varoclientlocationstatistic.h"
#include "varovezudedeapisettings.h"
#include "varowebsocketconnection.h"
#include "vezudedestartup.h"
#include "visitordatafolder.h"

#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace {
// The test card of [debug] local_auto_card signs a guard in without a card: only a build made for tests takes
// it (CMake option VARO_DEBUG_AUTO_CARD, off by default and in the package).
#ifdef VARO_DEBUG_AUTO_CARD
constexpr bool isDebugCardBuild = true;
#else
constexpr bool isDebugCardBuild = false;
#endif

void noteFirstFrame(qint64 msSinceStart)
{
    StartupSteps::note("first frame");
    qInfo() << "first frame shown" << msSinceStart << "ms after start";
}

// Start-up to first frame is what a guard waits for; it goes to the log once per start.
void logFirstFrame(QQmlApplicationEngine* engine, const QElapsedTimer& sinceStart)
{
    const QList<QObject*> roots = engine->rootObjects();
    for (QObject* root : roots) {
        auto* window = qobject_cast<QQuickWindow*>(root);
        if (!window)
            continue;
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection, sinceStart] {
            QObject::disconnect(*connection);
            noteFirstFrame(sinceStart.elapsed());
        });
        return;
    }
}
} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    StartupSteps::start();

    // The environment of the on-screen keyboard, then the GUI application.
    qputenv("QT_IM_MODULE", QByteArrayLiteral("qtvirtualkeyboard"));
    QGuiApplication application(argc, argv);
    const QString applicationDir = QCoreApplication::applicationDirPath();
    StartupSteps::note("gui application");

    // Configuration, settings, log.
    ks::config::Info::pathInitialize(applicationDir + QStringLiteral("/config"));
    SettingsHandler::initialize(applicationDir);
    initLogsHandler();
    StartupSteps::note("settings and log");
    StartupSteps::logIsOpen();

    // SIGTERM and SIGINT end the loop like closing the window, so the shutdown below runs.
    // A signal that comes during start-up, before the loop runs, is kept and ends the program at the loop.
    UnixSignalWatcher signalWatcher;
    bool isTerminationRequested = false;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &application,
                     [&isTerminationRequested] {
                         isTerminationRequested = true;
                         QCoreApplication::exit(0);
                     });

    // Qt's own Russian texts.
    auto* translator = new QTranslator(&application);
    const QString translationsDir = applicationDir + QStringLiteral("/translations");
    if (!translator->load(QStringLiteral("qt_ru"), translationsDir))
        qWarning() << "can't load translations from " << translationsDir;
    application.installTranslator(translator);
    StartupSteps::note("translations");

    // Fonts of the resources.
    VezudedeStartup::loadFonts();
    StartupSteps::note("fonts");

    // The Style singleton, from a local folder when one is configured.
    const QString localQmlDir = VezudedeStartup::localQmlPath(QStringLiteral("qml_settings"));
    const QUrl styleUrl = VezudedeStartup::styleUrl(localQmlDir);

    // QML types of module Backend 1.0, in this order.
    VezudedeStartup::registerQmlTypes();

    // The Style singleton and the controls' style.
    VezudedeStartup::registerStyle(styleUrl);
    StartupSteps::note("qml types");

    // The application object with the local settings.
    VezudedeQmlApp app;
    app.setDebugCardAllowed(isDebugCardBuild);
    app.fillSettings();

    // One copy per machine; a second start asks the first to show itself and ends.
    if (!app.startServiceWebSocketServer(QStringLiteral("vezudede"))) {
        if (app.isReLaunch())
            return 0;
        // Whatever holds the port is not this program: without the port the post would run with no second
        // start and no tool able to reach it. A failure lets the kiosk session start the program again.
        qCritical() << "service port" << app.servicePort()
                    << "is held by a program that does not answer as this one; ending";
        return 3;
    }
    StartupSteps::note("application object and service socket");

    // Thumb images and passport photos that a run killed mid-memo left behind go before anyone works.
    VisitorDataFolder::removeLeftovers();

    // The application-server connection. Every TLS connection of the program, the scene's pictures too,
    // trusts the installation's certificate authority; plain addresses off this PC are named in the log.
    QSslConfiguration::setDefaultConfiguration(ApplicationServerSettings::sslConfiguration());
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    ApplicationServerSettings::warnAboutPlainAddresses(
        {connection->url(), JsonRpcRequest::globalApplicationServiceHttpUrl()});
    if (!connection->isRunning()) {
        connection->start(QThread::InheritPriority);
        qInfo().noquote() << QCoreApplication::translate(
                                 "main", "Запущено WebSocket соединение с сервером приложений (%1)")
                                 .arg(connection->url().toString());
    }

    // Statistics and the workstation's service settings, loaded from the server (bounded wait).
    StartupSteps::note("server connection started");
    VaroClientLocationStatistic clientStatistic;
    VaroVezudedeApiSettings serviceSettings;
    VezudedeStartup::loadServiceSettings(serviceSettings, app);

    // Later settings changes reach their consumers; the checkpoint opener.
    VezudedeStartup::wireSettings(serviceSettings, app, clientStatistic);
    CheckPointOpenObject checkPointOpenObject;
    VezudedeStartup::wireCheckPointOpener(serviceSettings, app, checkPointOpenObject);
    StartupSteps::note("settings wiring");

    // The key desk, where the post keeps keys ([keys] desk); before the engine, so the scene goes first.
    const std::unique_ptr<KeyDeskObject> keyDesk = VezudedeStartup::createKeyDesk(app);

    // The first statistics after the window is up; no pointer when the post has no mouse.
    QTimer::singleShot(1000, &clientStatistic, [&] { clientStatistic.refresh(); });
    if (serviceSettings.isHideCursor())
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));

    // The engine and the main scene's address.
    auto* engine = new QQmlApplicationEngine();
    const QString localMainQml = VezudedeStartup::localQmlPath(QStringLiteral("main"));
    if (!localQmlDir.isEmpty())
        engine->addPluginPath(localMainQml);
    const QUrl mainQmlUrl = VezudedeStartup::mainQmlUrl(localMainQml);
    StartupSteps::note("engine");

    // The guest memo object, created last so that it is destroyed first; it finds local print forms beside
    // the main scene. The application object reloads the scene from the same address.
    GuestMemoVezudedeObject guestMemoObject;
    guestMemoObject.setMainQmlUrl(mainQmlUrl);
    guestMemoObject.setQmlApplicationObject(&app);
    app.setQmlEngine(engine);
    app.setMainQmlUrl(mainQmlUrl);

    // The twelve context properties, in this order.
    VezudedeStartup::setContextProperties(engine->rootContext(), app, serviceSettings, clientStatistic,
                                          checkPointOpenObject, guestMemoObject);
    VezudedeStartup::publishKeyDesk(engine, keyDesk.get());

    // A scene that cannot be created ends the program with -1, after the usual shutdown.
    QObject::connect(
        engine, &QQmlApplicationEngine::objectCreated, &application,
        [mainQmlUrl](QObject* object, const QUrl& url) {
            if (!object && url == mainQmlUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine->load(mainQmlUrl);
    StartupSteps::note("scene compiled and created");
    logFirstFrame(engine, sinceStart);

    // The test card once the window is up, then the event loop.
    QTimer::singleShot(1000, &app, &VezudedeQmlApp::testDebugCardNumber);
    const int rc = isTerminationRequested ? 0 : application.exec();

    // Shutdown: local tools hear of it first, the scene goes while its objects still exist, then the objects
    // Go in the reverse order of their creation as main() returns.
    qInfo() << "event loop ended with" << rc << ", closing";
    // A guard still signed in is signed out on the server (bounded wait) before local tools hear of the end.
    app.closeSessionOnShutdown(2000);
    app.sendCloseNotify();
    app.stopServiceWebSocketServer();
    delete engine;
    // The server sees the workstation leave with a close frame, not a dropped link.
    connection->stop();
    ApiHttpClient::shutdown();
    return rc;
}

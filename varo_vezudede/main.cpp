// The guard workstation: start-up in a fixed order, the long-lived objects and their wiring, the scene, and
// an orderly shutdown when the event loop ends.

#include "checkpointgroupsapimodel.h"
#include "checkpointjournalapimodel.h"
#include "checkpointopenobject.h"
#include "clientcodifiersmodel.h"
#include "clientfirstletterapimodel.h"
#include "clientfirstletterfilteredmodel.h"
#include "clientinzonesapimodel.h"
#include "codifierapimodel.h"
#include "guestgroupfilteredmodel.h"
#include "guestgroupmodel.h"
#include "guestmemofilteredmodel.h"
#include "guestmemomodel.h"
#include "guesttemporarycardfilteredmodel.h"
#include "guesttemporarycardmodel.h"
#include "info.h"
#include "logshandler.h"
#include "securityqmlapp.h"
#include "settingshandler.h"
#include "unixsignalwatcher.h"
#include "varo.h"
#include "varoapiglobalsettings.h"
#include "varoclientlocationstatistic.h"
#include "varoudl.h"
#include "varoudlreader.h"
#include "varovezudedeapisettings.h"
#include "varowebsocketconnection.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QTranslator>
#include <qqml.h>

#include <memory>

namespace {
const char* const programVersion = "1.17.46";
const char* const backendModule = "Backend";

QVariant localSetting(const QString& section, const QString& key)
{
    return SettingsHandler::getInstance()->value(section, key, QVariant(), ks::DataConnection());
}

void noteFirstFrame(qint64 msSinceStart)
{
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

    // The environment of the on-screen keyboard, then the GUI application.
    qputenv("QT_IM_MODULE", QByteArrayLiteral("qtvirtualkeyboard"));
    QGuiApplication application(argc, argv);
    const QString applicationDir = QCoreApplication::applicationDirPath();

    // Configuration, settings, log.
    ks::config::Info::pathInitialize(applicationDir + QStringLiteral("/config"));
    SettingsHandler::initialize(applicationDir);
    initLogsHandler();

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

    // Fonts of the resources.
    const QFileInfoList fonts =
        QDir(QStringLiteral(":/fonts")).entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& font : fonts) {
        if (QFontDatabase::addApplicationFont(font.absoluteFilePath()) == -1)
            qWarning() << "Failed to load " << font.absoluteFilePath();
    }

    // The Style singleton, from a local folder when one is configured.
    const QString localQmlDir =
        localSetting(QStringLiteral("qml_settings"), QStringLiteral("local_qml_path")).toString();
    const QUrl styleUrl =
        localQmlDir.isEmpty()
            ? QUrl(QStringLiteral("qrc:/qml/Style/%1").arg(QStringLiteral("Style.qml")))
            : QUrl::fromLocalFile(
                  QDir(localQmlDir + QStringLiteral("/Style")).absoluteFilePath(QStringLiteral("Style.qml")));

    // QML types of module Backend 1.0, in this order. Each later type takes its place in the list.
    qmlRegisterType<Varo>(backendModule, 1, 0, "Varo");
    qmlRegisterType<VezudedeQmlApp>(backendModule, 1, 0, "VezudedeQmlApp");
    qmlRegisterType<CheckPointGroupsApiModel>(backendModule, 1, 0, "CheckPointGroupsApiModel");
    qmlRegisterType<CheckPointJournalApiModel>(backendModule, 1, 0, "CheckPointJournalApiModel");
    qmlRegisterType<ClientFirstLetterApiModel>(backendModule, 1, 0, "ClientFirstLetterApiModel");
    qmlRegisterType<ClientFirstLetterFilteredModel>(backendModule, 1, 0, "ClientFirstLetterFilteredModel");
    qmlRegisterType<ClientInZonesApiModel>(backendModule, 1, 0, "ClientInZonesApiModel");
    qmlRegisterType<GuestMemoModel>(backendModule, 1, 0, "GuestMemoModel");
    qmlRegisterType<GuestMemoFilteredModel>(backendModule, 1, 0, "GuestMemoFilteredModel");
    qmlRegisterType<GuestTemporaryCardModel>(backendModule, 1, 0, "GuestTemporaryCardModel");
    qmlRegisterType<GuestTemporaryCardFilteredModel>(backendModule, 1, 0, "GuestTemporaryCardFilteredModel");
    qmlRegisterType<GuestGroupModel>(backendModule, 1, 0, "GuestGroupModel");
    qmlRegisterType<GuestGroupFilteredModel>(backendModule, 1, 0, "GuestGroupFilteredModel");
    qmlRegisterType<ClientCodifiersModel>(backendModule, 1, 0, "ClientCodifiersModel");
    // Later types go here, in this order: GuestMemoVezudedeObject, GuestTemporaryCardObject,
    // GuestGroupObject.
    qmlRegisterType<CodifierApiModel>(backendModule, 1, 0, "CodifierApiModel");
    // Later type: TemplateCreatorObject.

    // The Style singleton and the controls' style.
    qmlRegisterSingletonType(styleUrl, "VaroStyle", 1, 0, "Style");
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The application object with the local settings.
    VezudedeQmlApp app;
    app.fillSettings();

    // One copy per machine; a second start asks the first to show itself and ends.
    if (!app.startServiceWebSocketServer(QStringLiteral("vezudede")) && app.isReLaunch())
        return 0;

    // The application-server connection.
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    if (!connection->isRunning()) {
        connection->start(QThread::InheritPriority);
        qInfo().noquote() << QCoreApplication::translate(
                                 "main", "Запущено WebSocket соединение с сервером приложений (%1)")
                                 .arg(connection->url().toString());
    }

    // Statistics and the workstation's service settings, loaded from the server (bounded wait).
    VaroClientLocationStatistic clientStatistic;
    VaroVezudedeApiSettings serviceSettings;
    serviceSettings.setServiceUuid(app.serviceUuid());
    serviceSettings.loadLastJsonSettings();
    serviceSettings.waitForRequestFinished(2000);
    app.setVezudedeSettings(&serviceSettings);
    app.setMaxSessionTimeout(serviceSettings.maxSessionTimeout());
    app.setMaxDefaultPageTimeoutMs(serviceSettings.defaultPageTimeoutMs());
    app.setCurrentZoneId(serviceSettings.zoneId());
    app.setCurrentBuildingId(serviceSettings.buildingId());

    // Later settings changes reach their consumers; the checkpoint opener.
    QObject::connect(
        &serviceSettings, &VaroVezudedeApiSettings::maxSessionTimeoutChanged, &serviceSettings,
        [&] { app.setMaxSessionTimeout(serviceSettings.maxSessionTimeout()); }, Qt::DirectConnection);
    QObject::connect(
        &serviceSettings, &VaroVezudedeApiSettings::defaultPageTimeoutMsChanged, &serviceSettings,
        [&] { app.setMaxDefaultPageTimeoutMs(serviceSettings.defaultPageTimeoutMs()); },
        Qt::DirectConnection);
    QObject::connect(
        &serviceSettings, &VaroVezudedeApiSettings::zoneIdChanged, &serviceSettings,
        [&] { app.setCurrentZoneId(serviceSettings.zoneId()); }, Qt::DirectConnection);
    QObject::connect(
        &serviceSettings, &VaroVezudedeApiSettings::buildingIdChanged, &serviceSettings,
        [&] {
            app.setCurrentBuildingId(serviceSettings.buildingId());
            clientStatistic.setCurrentBuildingId(serviceSettings.buildingId());
        },
        Qt::DirectConnection);
    clientStatistic.setStatisticZoneIdList(serviceSettings.statisticZoneIdList());
    clientStatistic.setCurrentBuildingId(serviceSettings.buildingId());
    QObject::connect(
        &serviceSettings, &VaroVezudedeApiSettings::statisticZoneIdListChanged, &serviceSettings,
        [&] { clientStatistic.setStatisticZoneIdList(serviceSettings.statisticZoneIdList()); },
        Qt::DirectConnection);
    CheckPointOpenObject checkPointOpenObject;
    checkPointOpenObject.setCheckPointIdList(serviceSettings.checkPointIdList());
    QObject::connect(
        &serviceSettings, &VaroVezudedeApiSettings::checkPointIdListChanged, &serviceSettings,
        [&] { checkPointOpenObject.setCheckPointIdList(serviceSettings.checkPointIdList()); },
        Qt::DirectConnection);
    QObject::connect(
        &app, &VezudedeQmlApp::clientIdChanged, &app,
        [&] { checkPointOpenObject.setVezudedeId(app.clientId()); }, Qt::DirectConnection);

    // The first statistics after the window is up; no pointer when the post has no mouse.
    QTimer::singleShot(1000, &clientStatistic, [&] { clientStatistic.refresh(); });
    if (serviceSettings.isHideCursor())
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));

    // The engine and the main scene's address.
    auto* engine = new QQmlApplicationEngine();
    const QString localMainQml =
        localSetting(QStringLiteral("main"), QStringLiteral("local_qml_path")).toString();
    if (!localQmlDir.isEmpty())
        engine->addPluginPath(localMainQml);
    const QUrl mainQmlUrl = localMainQml.isEmpty()
                                ? QUrl(QStringLiteral("qrc:/qml/%1").arg(QStringLiteral("main.qml")))
                                : QUrl::fromLocalFile(localMainQml);

    // The guest memo object is created here once it exists, so that it is destroyed first:
    //     GuestMemoVezudedeObject guestMemoObject;
    //     guestMemoObject.setMainQmlUrl(mainQmlUrl);
    //     guestMemoObject.setQmlApplicationObject(&app);
    // The application object reloads the scene from the same address.
    app.setQmlEngine(engine);
    app.setMainQmlUrl(mainQmlUrl);

    // The twelve context properties, in this order.
    QQmlContext* context = engine->rootContext();
    context->setContextProperty(QStringLiteral("app"), &app);
    context->setContextProperty(QStringLiteral("globalsettings"), VaroApiGlobalSettings::globalInstance());
    context->setContextProperty(QStringLiteral("udlReader"), VaroUdlReader::instance());
    context->setContextProperty(QStringLiteral("udlReaderData"),
                                static_cast<QObject*>(VaroUdlReader::instance()->lastReaderData()));
    context->setContextProperty(QStringLiteral("arm_version"), QString::fromLatin1(programVersion));
    // "guestMemoObject" (the guest memo object) is published here once it exists.
    context->setContextProperty(QStringLiteral("serviceSettings"), &serviceSettings);
    context->setContextProperty(QStringLiteral("eventJournalSettings"),
                                serviceSettings.eventJournalSettings());
    context->setContextProperty(QStringLiteral("clientBuildInSettings"),
                                serviceSettings.clientBuildInSettings());
    context->setContextProperty(QStringLiteral("guestSettings"), serviceSettings.guestSettings());
    context->setContextProperty(QStringLiteral("clientStatistic"), &clientStatistic);
    context->setContextProperty(QStringLiteral("checkPointOpenObject"), &checkPointOpenObject);

    // A scene that cannot be created ends the program with -1, after the usual shutdown.
    QObject::connect(
        engine, &QQmlApplicationEngine::objectCreated, &application,
        [mainQmlUrl](QObject* object, const QUrl& url) {
            if (!object && url == mainQmlUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine->load(mainQmlUrl);
    logFirstFrame(engine, sinceStart);

    // The test card once the window is up, then the event loop.
    QTimer::singleShot(1000, &app, &VezudedeQmlApp::testDebugCardNumber);
    const int rc = isTerminationRequested ? 0 : application.exec();

    // Shutdown: local tools hear of it first, the scene goes while its objects still exist, then the objects
    // Go in the reverse order of their creation as main() returns.
    qInfo() << "event loop ended with" << rc << ", closing";
    app.sendCloseNotify();
    app.stopServiceWebSocketServer();
    delete engine;
    return rc;
}

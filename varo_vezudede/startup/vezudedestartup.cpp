/*
 * Takes the workstation from a bare Qt application to a scene ready to load: fonts, QML types,
 * style and renderer, then the service settings, their connections and the names the scene looks
 * up. The functions keep no state except chooseRenderer()'s one-time flag. They link the caller's
 * objects by raw pointers, so those objects have to outlive the connections. loadServiceSettings()
 * copies the first values into the application object, and wireSettings() passes on later changes.
 * createKeyDesk() may return null, which publishKeyDesk() accepts.
 */
#include "vezudedestartup.h"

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
#include "guestgroupobject.h"
#include "guestmemofilteredmodel.h"
#include "guestmemomodel.h"
#include "guestmemosecurityobject.h"
#include "guesttemporarycardfilteredmodel.h"
#include "guesttemporarycardmodel.h"
#include "guesttemporarycardobject.h"
#include "keydeskobject.h"
#include "keyjournalmodel.h"
#include "keyphotoimageprovider.h"
#include "programinfo.h"
#include "securityqmlapp.h"
#include "settingshandler.h"
#include "startupsteps.h"
#include "templatecreatorobject.h"
#include "varo.h"
#include "varoapiglobalsettings.h"
#include "varoclientlocationstatistic.h"
#include "varoudl.h"
#include "varoudlreader.h"
#include "varovezudedeapisettings.h"
#include "wallclocktimer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <qqml.h>

namespace {
const char* const backendModule = "Backend";
} // namespace

// An unset key gives an empty string by way of the invalid QVariant default, and styleUrl() and
// mainQmlUrl() read an empty string as "use the resources".
QString VezudedeStartup::localQmlPath(const QString& section)
{
    return SettingsHandler::getInstance()
        ->value(section, QStringLiteral("local_qml_path"), QVariant(), ks::DataConnection())
        .toString();
}

QUrl VezudedeStartup::styleUrl(const QString& localQmlDir)
{
    if (localQmlDir.isEmpty())
        return QUrl(QStringLiteral("qrc:/qml/Style/%1").arg(QStringLiteral("Style.qml")));
    return QUrl::fromLocalFile(
        QDir(localQmlDir + QStringLiteral("/Style")).absoluteFilePath(QStringLiteral("Style.qml")));
}

QUrl VezudedeStartup::mainQmlUrl(const QString& localMainQml)
{
    return localMainQml.isEmpty() ? QUrl(QStringLiteral("qrc:/qml/%1").arg(QStringLiteral("main.qml")))
                                  : QUrl::fromLocalFile(localMainQml);
}

void VezudedeStartup::loadFonts()
{
    const QFileInfoList fonts =
        QDir(QStringLiteral(":/fonts")).entryInfoList({QStringLiteral("*.ttf")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo& font : fonts) {
        if (QFontDatabase::addApplicationFont(font.absoluteFilePath()) == -1)
            qWarning() << "Failed to load " << font.absoluteFilePath();
    }
}

// Has to run before the engine loads a scene that imports the module. QML creates these types
// itself, so each class listed needs a constructor that works without arguments.
void VezudedeStartup::registerQmlTypes()
{
    // Each later type takes its place in the list.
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
    qmlRegisterType<GuestMemoVezudedeObject>(backendModule, 1, 0, "GuestMemoVezudedeObject");
    qmlRegisterType<GuestTemporaryCardObject>(backendModule, 1, 0, "GuestTemporaryCardObject");
    qmlRegisterType<GuestGroupObject>(backendModule, 1, 0, "GuestGroupObject");
    qmlRegisterType<CodifierApiModel>(backendModule, 1, 0, "CodifierApiModel");
    qmlRegisterType<TemplateCreatorObject>(backendModule, 1, 0, "TemplateCreatorObject");
    qmlRegisterType<WallClockTimer>(backendModule, 1, 0, "WallClockTimer");
}

bool VezudedeStartup::hasGraphicsCard(const QString& devicesDir)
{
    const QDir dir(devicesDir);
    // QDir::System is what lets device nodes through on Unix; QDir::Files adds plain files.
    // Folders are left out, so /dev/dri holding just by-path counts as no card, while card0 or
    // renderD128 counts as one. A missing dri folder gives an empty list.
    const QStringList driNodes =
        QDir(dir.filePath(QStringLiteral("dri")))
            .entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    return !driNodes.isEmpty() || QFileInfo::exists(dir.filePath(QStringLiteral("nvidia0")));
}

void VezudedeStartup::chooseRenderer()
{
    // A post without a graphics card draws OpenGL in software, the whole window in every frame: there Qt
    // Quick's own software renderer, which redraws only what changed, keeps the journal within a frame under
    // a stream of passages. An installer's QT_QUICK_BACKEND or QSG_RHI_BACKEND decides instead. Chosen once:
    // the choice holds from the first window on.
    static bool isChosen = false;
    if (isChosen)
        return;
    isChosen = true;
    // qEnvironmentVariableIsSet() is true for a variable with an empty value as well, so merely
    // defining one of the two leaves the choice to the environment.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QSG_RHI_BACKEND") &&
        !hasGraphicsCard(QStringLiteral("/dev"))) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qInfo() << "no graphics card: the scene is drawn by Qt Quick's software renderer";
    }
}

void VezudedeStartup::registerStyle(const QUrl& styleUrl)
{
    qmlRegisterSingletonType(styleUrl, "VaroStyle", 1, 0, "Style");
    // Qt Quick Controls fixes its style when its module is first imported, so this has to come
    // before the scene is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    chooseRenderer();
    // Texts as hinted glyph pictures: a post's software OpenGL draws distance-field text several times
    // slower, and the pages are redrawn on every passage. Set before the first text item exists.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

// The identity goes in first because the settings are loaded for it. The wait holds start-up for
// at most 2 seconds; then the values the settings object holds are copied, whether or not the
// server answered, and later ones arrive through wireSettings().
void VezudedeStartup::loadServiceSettings(VaroVezudedeApiSettings& settings, VezudedeQmlApp& app)
{
    settings.setServiceUuid(app.serviceUuid());
    settings.loadLastJsonSettings();
    settings.waitForRequestFinished(2000);
    StartupSteps::note("server settings wait");
    app.setVezudedeSettings(&settings);
    app.setMaxSessionTimeout(settings.maxSessionTimeout());
    app.setMaxDefaultPageTimeoutMs(settings.defaultPageTimeoutMs());
    app.setCurrentZoneId(settings.zoneId());
    app.setCurrentBuildingId(settings.buildingId());
    StartupSteps::note("zone lookup");
}

// The application object gets no values here, since loadServiceSettings() has already copied them;
// calling this alone would leave it waiting for the first change.
void VezudedeStartup::wireSettings(VaroVezudedeApiSettings& settings, VezudedeQmlApp& app,
                                   VaroClientLocationStatistic& statistic)
{
    // Pointers, because [=] on a reference would copy the object itself, and a QObject cannot be
    // copied.
    VaroVezudedeApiSettings* const source = &settings;
    VezudedeQmlApp* const application = &app;
    VaroClientLocationStatistic* const statistics = &statistic;
    // The settings object is also the receiver context, so these connections end with it; the two
    // targets are not watched and must live as long as it can emit. Direct connections run inside
    // the emit, so the new value has arrived before the emitting code goes on.
    QObject::connect(
        source, &VaroVezudedeApiSettings::maxSessionTimeoutChanged, source,
        [=] { application->setMaxSessionTimeout(source->maxSessionTimeout()); }, Qt::DirectConnection);
    QObject::connect(
        source, &VaroVezudedeApiSettings::defaultPageTimeoutMsChanged, source,
        [=] { application->setMaxDefaultPageTimeoutMs(source->defaultPageTimeoutMs()); },
        Qt::DirectConnection);
    QObject::connect(
        source, &VaroVezudedeApiSettings::zoneIdChanged, source,
        [=] { application->setCurrentZoneId(source->zoneId()); }, Qt::DirectConnection);
    QObject::connect(
        source, &VaroVezudedeApiSettings::buildingIdChanged, source,
        [=] {
            application->setCurrentBuildingId(source->buildingId());
            statistics->setCurrentBuildingId(source->buildingId());
        },
        Qt::DirectConnection);
    statistics->setStatisticZoneIdList(source->statisticZoneIdList());
    statistics->setCurrentBuildingId(source->buildingId());
    QObject::connect(
        source, &VaroVezudedeApiSettings::statisticZoneIdListChanged, source,
        [=] { statistics->setStatisticZoneIdList(source->statisticZoneIdList()); }, Qt::DirectConnection);
}

// The checkpoint list is copied at once, the guard's id is not: the opener hears of it at the next
// clientIdChanged, so this belongs before the sign-in.
void VezudedeStartup::wireCheckPointOpener(VaroVezudedeApiSettings& settings, VezudedeQmlApp& app,
                                           CheckPointOpenObject& opener)
{
    VaroVezudedeApiSettings* const source = &settings;
    VezudedeQmlApp* const application = &app;
    CheckPointOpenObject* const checkPointOpener = &opener;
    checkPointOpener->setCheckPointIdList(source->checkPointIdList());
    QObject::connect(
        source, &VaroVezudedeApiSettings::checkPointIdListChanged, source,
        [=] { checkPointOpener->setCheckPointIdList(source->checkPointIdList()); }, Qt::DirectConnection);
    QObject::connect(
        application, &VezudedeQmlApp::clientIdChanged, application,
        [=] { checkPointOpener->setVezudedeId(application->clientId()); }, Qt::DirectConnection);
}

// Runs before the scene is loaded, as bindings that use a name not yet set fail with a
// ReferenceError. The context does not take ownership: each object must live as long as the scene
// uses it.
void VezudedeStartup::setContextProperties(QQmlContext* context, VezudedeQmlApp& app,
                                           VaroVezudedeApiSettings& settings,
                                           VaroClientLocationStatistic& statistic,
                                           CheckPointOpenObject& opener,
                                           GuestMemoVezudedeObject& guestMemoObject)
{
    context->setContextProperty(QStringLiteral("app"), &app);
    context->setContextProperty(QStringLiteral("globalsettings"), VaroApiGlobalSettings::globalInstance());
    context->setContextProperty(QStringLiteral("udlReader"), VaroUdlReader::instance());
    context->setContextProperty(QStringLiteral("udlReaderData"),
                                static_cast<QObject*>(VaroUdlReader::instance()->lastReaderData()));
    context->setContextProperty(QStringLiteral("arm_version"), QString::fromLatin1(ProgramInfo::version()));
    context->setContextProperty(QStringLiteral("guestMemoObject"), &guestMemoObject);
    context->setContextProperty(QStringLiteral("serviceSettings"), &settings);
    context->setContextProperty(QStringLiteral("eventJournalSettings"), settings.eventJournalSettings());
    context->setContextProperty(QStringLiteral("clientBuildInSettings"), settings.clientBuildInSettings());
    context->setContextProperty(QStringLiteral("guestSettings"), settings.guestSettings());
    context->setContextProperty(QStringLiteral("clientStatistic"), &statistic);
    context->setContextProperty(QStringLiteral("checkPointOpenObject"), &opener);
}

std::unique_ptr<KeyDeskObject> VezudedeStartup::createKeyDesk(VezudedeQmlApp& app)
{
    SettingsHandler* settings = SettingsHandler::getInstance();
    const auto value = [settings](const char* key, const QVariant& defaultValue) {
        return settings->value(QStringLiteral("keys"), QString::fromLatin1(key), defaultValue,
                               ks::DataConnection());
    };
    if (!value("desk", false).toBool())
        return nullptr;
    // QUuid::fromString() gives a null id for malformed text, so a missing building and a mistyped
    // one both end in the warning below.
    const QUuid building = QUuid::fromString(value("building", QString()).toString());
    if (building.isNull()) {
        qWarning() << "key desk: [keys] building is not a building id; the desk stays off";
        return nullptr;
    }
    auto desk = std::make_unique<KeyDeskObject>(building);
    KeyDeskObject* target = desk.get();
    VezudedeQmlApp* application = &app;
    // An id counts only together with isAuthorized(). With a client id still set but the guard not
    // authorized, the desk gets a null QUuid.
    const auto follow = [target, application] {
        target->setGuardId(application->isAuthorized() ? application->clientId() : QUuid());
    };
    // Both signals lead to the same function since either part may change first. With target as
    // context, the connections go when the desk is destroyed.
    QObject::connect(application, &VezudedeQmlApp::clientIdChanged, target, follow);
    QObject::connect(application, &VezudedeQmlApp::isAuthorizedChanged, target, follow);
    // Covers a guard who signed in before the desk existed, for whom no signal would come.
    follow();
    return desk;
}

// The name is set even for a null desk, so the scene can test keyDesk instead of meeting an
// undefined name.
void VezudedeStartup::publishKeyDesk(QQmlEngine* engine, KeyDeskObject* desk)
{
    engine->rootContext()->setContextProperty(QStringLiteral("keyDesk"), desk);
    if (!desk)
        return;
    // The engine takes ownership of the provider in addImageProvider(), so it is not deleted here,
    // and the desk must not use it after the engine is gone.
    auto* photos = new KeyPhotoImageProvider;
    engine->addImageProvider(KeyPhotoImageProvider::providerId(), photos);
    desk->setPhotoProvider(photos);
    SettingsHandler* settings = SettingsHandler::getInstance();
    // Started last, once the scene's name and the photo provider are in place. Absent keys give 5
    // seconds and 15 minutes; toInt() turns text that is not a number into 0, not into those
    // defaults.
    desk->start(
        settings->value(QStringLiteral("keys"), QStringLiteral("refresh_seconds"), 5, ks::DataConnection())
            .toInt(),
        settings
            ->value(QStringLiteral("keys"), QStringLiteral("exit_monitor_minutes"), 15, ks::DataConnection())
            .toInt());
}

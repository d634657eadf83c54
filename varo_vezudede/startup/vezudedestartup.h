#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class CheckPointOpenObject;
class KeyDeskObject;
class QQmlEngine;
class GuestMemoVezudedeObject;
class QQmlContext;
class VaroClientLocationStatistic;
class VaroVezudedeApiSettings;
class VezudedeQmlApp;

// The steps of the workstation's start-up that do not depend on where the program runs: the fonts, the QML
// types, the scene's addresses, the service settings handed to the application object, the wiring of later
// settings changes and the context properties. main() calls them in its fixed order and owns every object
// they touch; the scene tests build the same workstation inside a test process with the same calls.
class VezudedeStartup
{
public:
    // The "local_qml_path" of a section of the local settings; empty when not set.
    static QString localQmlPath(const QString& section);
    // The Style singleton's file: from the "Style" folder of localQmlDir when given, else from the resources.
    static QUrl styleUrl(const QString& localQmlDir);
    // The main scene: the local file when given, else the one in the resources.
    static QUrl mainQmlUrl(const QString& localMainQml);

    // Every "*.ttf" of the resources into the application's font database.
    static void loadFonts();
    // The program's types in module Backend 1.0, in the order the scene's imports expect.
    static void registerQmlTypes();
    // The Style singleton (module VaroStyle 1.0), the controls' style, the texts' rendering and, on a machine
    // without a graphics card, Qt Quick's software renderer.
    static void registerStyle(const QUrl& styleUrl);
    // Qt Quick's software renderer on a machine without a graphics card, unless the environment names one.
    // Before the first window; registerStyle() calls it.
    static void chooseRenderer();
    // Whether devicesDir ("/dev") holds a graphics card's device: a DRM card or render node, or NVIDIA's own.
    static bool hasGraphicsCard(const QString& devicesDir);

    // Loads the service settings of the application object's service identity (waiting at most 2000 ms) and
    // hands their values to the application object.
    static void loadServiceSettings(VaroVezudedeApiSettings& settings, VezudedeQmlApp& app);
    // Later settings changes reach the application object and the statistics; the statistics get their zones
    // and building now.
    static void wireSettings(VaroVezudedeApiSettings& settings, VezudedeQmlApp& app,
                             VaroClientLocationStatistic& statistic);
    // The checkpoint opener gets its checkpoint list now and follows the settings and the signed-in guard.
    static void wireCheckPointOpener(VaroVezudedeApiSettings& settings, VezudedeQmlApp& app,
                                     CheckPointOpenObject& opener);
    // The objects the scene refers to by name, in the order the scene expects them.
    static void setContextProperties(QQmlContext* context, VezudedeQmlApp& app,
                                     VaroVezudedeApiSettings& settings,
                                     VaroClientLocationStatistic& statistic, CheckPointOpenObject& opener,
                                     GuestMemoVezudedeObject& guestMemoObject);

    // The key desk when the local settings turn it on ([keys] desk=true with the building's id), else null.
    // It follows the signed-in guard: nobody signed in, no action.
    static std::unique_ptr<KeyDeskObject> createKeyDesk(VezudedeQmlApp& app);
    // "keyDesk" for the scene (null without a desk) with its portraits; the desk starts reading.
    static void publishKeyDesk(QQmlEngine* engine, KeyDeskObject* desk);
};

#pragma once

#include "appserverprocess.h"
#include "devicesimulatorrunner.h"
#include "freeport.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

class VezudedeQmlApp;

// Everything an application-object test talks to, for real: the stand-in server and the device-service
// simulator on free ports, local settings in a temporary folder that name them (card, fingerprint and
// document readers on the device service, the demo guard post's service identity, a free service port), and
// the process-wide server connection started and connected. Set up once per test process: the settings store,
// the readers and the connection are singletons.
class WorkstationFixture
{
public:
    WorkstationFixture();
    ~WorkstationFixture();

    bool start(QString* error);

    AppServerProcess& server() { return m_server; }
    QJsonObject demo() { return m_server.demo(); }
    QJsonObject guard(int number);
    QString configDir() const { return m_config.path(); }
    quint16 servicePort() const { return m_servicePort ? m_servicePort->port() : 0; }

    bool waitConnected(int timeoutMs = 10000);

    // An enrolled fingerprint image of a demo person (Varo::NumFingerType).
    QByteArray fingerImage(const QString& clientId, int finger);

    // The device simulator: a card, a fingerprint image file, a reader error; true when a reader got it.
    bool presentCard(qint64 uid);
    bool presentFinger(const QByteArray& image);
    // A scanned document: a demo visitor of the simulator (devices visitors) or a document object.
    bool scanDocument(const QString& visitor);
    bool scanDocument(const QJsonObject& document);
    // A visitor's finger by the simulator's preset (left, right, smudged, enrolled) and take.
    bool presentVisitorFinger(const QString& preset, int take = 0);
    bool readerError(const QString& device, const QString& text);

    // Session requests the server has received on the WebSocket so far.
    int sessionCalls(const QString& method);
    QJsonObject lastRegistration();

    // A request through the connection whose reply proves that the server handled every earlier request of
    // this process, and that the GUI thread has seen every earlier reply.
    bool barrier(int timeoutMs = 5000);

    // Signs the application object in with a PIN, which the server checks, and waits until it is signed in.
    static bool signInByPin(VezudedeQmlApp& app, const QString& pin, int timeoutMs = 10000);

private:
    bool runDevices(const QStringList& arguments);

    AppServerProcess m_server;
    DeviceSimulatorRunner m_devices;
    std::unique_ptr<FreePort> m_servicePort;
    QTemporaryDir m_config;
    QTemporaryDir m_files;
};

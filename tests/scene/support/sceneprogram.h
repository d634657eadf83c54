#pragma once

#include "appserverprocess.h"
#include "devicesimulatorrunner.h"

#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

class CheckPointOpenObject;
class FreePort;
class GuestMemoVezudedeObject;
class KeyDeskObject;
class QQmlApplicationEngine;
class QQuickWindow;
class VaroClientLocationStatistic;
class VaroVezudedeApiSettings;
class VezudedeQmlApp;

// The workstation as the program builds it, inside the test process: the stand-in server and the device
// simulator on free ports, local settings in a temporary folder naming them, then the program's own objects,
// wired as the program wires them, and the real main scene from the resources. One per test process: the
// settings store, the readers and the server connection are singletons.
class SceneProgram
{
public:
    SceneProgram();
    ~SceneProgram();

    // Before start(): drive the stand-in server and the device simulator that run already (the demo's)
    // instead of starting own ones on free ports.
    void useRunningServices(quint16 httpPort, quint16 wsPort, quint16 devicesPort);
    // Before start(): more sections of the local settings (the key desk's, for one).
    void addSettings(const QByteArray& text) { extraSettings_ += text; }
    bool start(QString* error);

    AppServerProcess& server() { return server_; }
    QJsonObject demo() const { return demo_; }
    QJsonObject guard(int number) const;

    VezudedeQmlApp* app() const { return app_.get(); }
    VaroVezudedeApiSettings* settings() const { return settings_.get(); }
    VaroClientLocationStatistic* statistic() const { return statistic_.get(); }
    KeyDeskObject* keyDesk() const { return keyDesk_.get(); }
    QQmlApplicationEngine* engine() const { return engine_.get(); }
    // The newest window of the scene (a reload adds one).
    QQuickWindow* window() const;
    int windowCount() const;

    // The device simulator: one card read, one scanned demo document; true when a reader of this process got
    // it.
    bool presentCard(qint64 uid);
    bool scanDocument(const QString& visitor);
    // A visitor's thumb at enrolment: the simulator's preset (left, right, smudged, enrolled) and take.
    bool presentVisitorFinger(const QString& preset, int take = 0, const QString& visitor = QString());
    QStringList demoVisitors();
    // Waits until the application object reports the server link up (or down).
    bool waitServerConnected(bool connected, int timeoutMs = 15000);

private:
    bool runDevices(const QStringList& arguments, QByteArray* output = nullptr);

    AppServerProcess server_;
    DeviceSimulatorRunner devices_;
    QTemporaryDir root_;
    QJsonObject demo_;
    quint16 runningHttpPort_ = 0;
    quint16 runningWsPort_ = 0;
    quint16 runningDevicesPort_ = 0;
    QByteArray extraSettings_;
    std::unique_ptr<FreePort> servicePort_;

    // Created in the program's order and destroyed in the reverse one.
    std::unique_ptr<VezudedeQmlApp> app_;
    std::unique_ptr<VaroClientLocationStatistic> statistic_;
    std::unique_ptr<VaroVezudedeApiSettings> settings_;
    std::unique_ptr<CheckPointOpenObject> checkPointOpenObject_;
    std::unique_ptr<KeyDeskObject> keyDesk_;
    std::unique_ptr<GuestMemoVezudedeObject> guestMemoObject_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
};

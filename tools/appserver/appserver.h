#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class ApiRoutes;
class CodifierCatalog;
class ControlRoutes;
class FaultSwitch;
class FingerprintEnroller;
class HttpApi;
class OperatorSessions;
class PassageSimulator;
class Store;
class TemplateMatcher;
class WebSocketHub;

// The stand-in application server as one object: opens (and seeds, when empty) the store, serves the HTTP API
// and the control paths on one port and the JSON-RPC WebSocket on another.
class AppServer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 httpPort = 8788;
        quint16 wsPort = 8787;
        QString storePath = QStringLiteral(":memory:");
        int clients = 0;
        quint32 seed = 0;
        QString fault;         // "mode" or "mode:count", armed at start
        bool seedOnly = false; // open and seed the store, serve nothing
    };

    explicit AppServer(QObject* parent = nullptr);
    ~AppServer() override;

    bool start(const Options& options, QString* error);

    quint16 httpPort() const;
    quint16 wsPort() const;
    int clientCount() const;
    qint64 seedMs() const { return seedMs_; }

private:
    std::unique_ptr<Store> store_;
    std::unique_ptr<FaultSwitch> faults_;
    FingerprintEnroller* enroller_ = nullptr;
    std::unique_ptr<TemplateMatcher> matcher_;
    std::unique_ptr<OperatorSessions> sessions_;
    std::unique_ptr<CodifierCatalog> codifiers_;
    std::unique_ptr<PassageSimulator> passages_;
    std::unique_ptr<ApiRoutes> apiRoutes_;
    std::unique_ptr<ControlRoutes> controlRoutes_;
    HttpApi* http_ = nullptr;
    WebSocketHub* hub_ = nullptr;
    qint64 seedMs_ = -1;
};

/*
 * Brings the server up in one pass through start(): the store is opened and filled, the objects
 * that serve are built in order of dependence, their handlers are attached, and the two ports are
 * opened last. The objects hold plain pointers to one another, so moving a construction line up
 * can hand a null pointer to a later object. One FaultSwitch is shared by the HTTP side, the
 * WebSocket side and the control routes.
 */
#include "appserver.h"

#include "apiroutes.h"
#include "codifiercatalog.h"
#include "controlroutes.h"
#include "demoseeder.h"
#include "faultswitch.h"
#include "fingermatchingcontrol.h"
#include "fingerprintenroller.h"
#include "globalsettingscontrol.h"
#include "guestmemoroutes.h"
#include "httpapi.h"
#include "modelroutes.h"
#include "operatorsessions.h"
#include "passagesimulator.h"
#include "store.h"
#include "templatematcher.h"
#include "websockethub.h"
#include "workstationroutes.h"

#include <QElapsedTimer>

AppServer::AppServer(QObject* parent)
    : QObject(parent)
    , store_(std::make_unique<Store>())
    , faults_(std::make_unique<FaultSwitch>())
{}

AppServer::~AppServer()
{
    // The transports go first: no handler may run on a closed store.
    delete hub_;
    // Deleting a null pointer does nothing, so this also holds when start() failed early or only
    // seeded. The unique_ptr members, the store among them, are destroyed after this body.
    delete http_;
    delete enroller_;
}

bool AppServer::start(const Options& options, QString* error)
{
    if (!store_->open(options.storePath, error))
        return false;
    // A store that is already seeded keeps its data, so the clients and seed options have no
    // effect on it and seedMs_ stays at -1.
    if (!store_->isSeeded()) {
        QElapsedTimer timer;
        timer.start();
        DemoSeeder seeder(store_.get());
        // Seed 0 stands for "not given" and selects the seeder's default.
        if (!seeder.seed(options.clients, options.seed ? options.seed : DemoSeeder::defaultSeed, error))
            return false;
        seedMs_ = timer.elapsed();
    }

    // Leaves before any transport exists, so httpPort() and wsPort() answer 0, and the fault
    // option is not even parsed.
    if (options.seedOnly)
        return true;
    enroller_ = new FingerprintEnroller(store_.get(), this);
    enroller_->start();
    matcher_ = std::make_unique<TemplateMatcher>(store_.get(), enroller_);
    // Match as an installation does, through the template plug-in, when it is there.
    matcher_->setMode(TemplateMatcher::Mode::Template);
    sessions_ = std::make_unique<OperatorSessions>(store_.get(), matcher_.get());
    codifiers_ = std::make_unique<CodifierCatalog>(store_.get());
    http_ = new HttpApi(faults_.get(), this);
    hub_ = new WebSocketHub(faults_.get(), this);
    passages_ = std::make_unique<PassageSimulator>(store_.get(), hub_);
    apiRoutes_ = std::make_unique<ApiRoutes>(store_.get(), sessions_.get(), codifiers_.get());
    controlRoutes_ =
        std::make_unique<ControlRoutes>(store_.get(), faults_.get(), hub_, http_, passages_.get(), enroller_);
    apiRoutes_->install(http_, hub_);
    controlRoutes_->install(http_);
    WorkstationRoutes::install(store_.get(), codifiers_.get(), sessions_.get(), http_, hub_);
    (new GlobalSettingsControl(store_.get(), hub_, hub_))->install(http_);
    (new FingerMatchingControl(matcher_.get(), hub_))->install(http_);
    ModelRoutes::install(store_.get(), http_, hub_);
    (new GuestMemoRoutes(store_.get(), hub_, hub_))->install(http_);

    // "mode:3" arms the mode with 3; a bare "mode", or a count that is not a number, passes 0.
    // Arming comes before the ports open, so the first request already meets the fault.
    if (!options.fault.isEmpty()) {
        const QStringList parts = options.fault.split(QLatin1Char(':'));
        FaultSwitch::Mode mode;
        if (!FaultSwitch::modeFromName(parts.first(), &mode)) {
            *error = QStringLiteral("unknown fault mode %1").arg(parts.first());
            return false;
        }
        faults_->arm(mode, parts.size() > 1 ? parts.at(1).toInt() : 0, FaultSwitch::Channel::All, 0);
    }

    // Listening starts only after the routes are installed, so no client can reach a half-filled
    // route table.
    if (!http_->start(options.address, options.httpPort)) {
        *error = QStringLiteral("cannot listen for HTTP on %1:%2")
                     .arg(options.address.toString())
                     .arg(options.httpPort);
        return false;
    }
    if (!hub_->start(options.address, options.wsPort)) {
        *error = QStringLiteral("cannot listen for WebSocket on %1:%2")
                     .arg(options.address.toString())
                     .arg(options.wsPort);
        return false;
    }
    return true;
}

quint16 AppServer::httpPort() const
{
    return http_ ? http_->port() : 0;
}

quint16 AppServer::wsPort() const
{
    return hub_ ? hub_->port() : 0;
}

int AppServer::clientCount() const
{
    // Asks the store at each call, so the number follows later changes; the store has to be open.
    return store_->one(QStringLiteral("SELECT COUNT(*) AS n FROM client")).value(QLatin1String("n")).toInt();
}

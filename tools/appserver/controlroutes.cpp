/*
 * Binds the control paths to handlers that steer the running server: they read its state, arm and
 * clear faults, push notifications, and add or change demo data. install() registers a table of
 * lambdas with HttpApi, and each lambda hands the ApiCall either to a method here or to a helper
 * class. The methods share the objects passed to the constructor and return an ApiResult built
 * from what those objects report. Faults follow a cycle: fault() or stopAnswering() arms the
 * switch, and resume() clears it before letting held requests go.
 */
#include "controlroutes.h"

#include "changenotifier.h"
#include "checkpointroutes.h"
#include "demoseeder.h"
#include "faultswitch.h"
#include "fingerprintenroller.h"
#include "httpapi.h"
#include "notificationburst.h"
#include "passagesimulator.h"
#include "passagestream.h"
#include "statisticroutes.h"
#include "store.h"
#include "websockethub.h"

#include <QJsonArray>

namespace {
// Common reply for a missing or unknown parameter: code and title stay the same, and the
// description tells the caller which parameter to correct and which values it takes.
ApiResult invalid(const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"), description);
}
} // namespace

// Keeps plain pointers that are used later without a null check, so every object passed here must
// exist for as long as the routes can be called.
ControlRoutes::ControlRoutes(Store* store, FaultSwitch* faults, WebSocketHub* hub, HttpApi* http,
                             PassageSimulator* passages, FingerprintEnroller* enroller)
    : store_(store)
    , faults_(faults)
    , hub_(hub)
    , http_(http)
    , passages_(passages)
    , enroller_(enroller)
{}

// The routes are added to the HttpApi given here, while the handlers for state, resume and photo
// addresses talk to http_ from the constructor. The lambdas capture this, so the ControlRoutes
// object has to outlive the registered routes.
void ControlRoutes::install(HttpApi* http)
{
    struct Entry
    {
        const char* path;
        HttpApi::Handler handler;
    };
    // Created once per install and captured by pointer, so that successive requests reach the same
    // stream object. A local object would be gone by the time the first request arrives.
    auto* passageStream = new PassageStream(store_, passages_, hub_);
    const Entry table[] = {
        {"/control/state",
         [this](const ApiCall& c) {
             return state(c);
         }},
        {"/control/demo",
         [this](const ApiCall& c) {
             return demo(c);
         }},
        {"/control/fingerprint",
         [this](const ApiCall& c) {
             return fingerprint(c);
         }},
        {"/control/notify",
         [this](const ApiCall& c) {
             return notify(c);
         }},
        {"/control/passage",
         [this](const ApiCall& c) {
             return passages_->pass(c);
         }},
        {"/control/passage_stream",
         [passageStream](const ApiCall& c) {
             return passageStream->control(c);
         }},
        {"/control/fault",
         [this](const ApiCall& c) {
             return fault(c);
         }},
        {"/control/resume",
         [this](const ApiCall& c) {
             return resume(c);
         }},
        {"/control/stop_answering",
         [this](const ApiCall& c) {
             return stopAnswering(c);
         }},
        {"/control/drop_websockets",
         [this](const ApiCall& c) {
             return dropWebSockets(c);
         }},
        {"/control/statistic",
         [this](const ApiCall& c) {
             // Built anew for each request, unlike the passage stream above, so nothing kept in
             // the object itself carries over to the next call.
             return StatisticRoutes(store_).control(c);
         }},
        {"/control/notify_burst",
         [this](const ApiCall& c) {
             return NotificationBurst::start(hub_, c);
         }},
        {"/control/client",
         [this](const ApiCall& c) {
             return ChangeNotifier(store_, hub_).changeClient(c);
         }},
        {"/control/guest_group",
         [this](const ApiCall& c) {
             return ChangeNotifier(store_, hub_).changeGuestGroup(c);
         }},
        {"/control/check_point",
         [this](const ApiCall& c) {
             return CheckPointRoutes(store_, hub_).control(c);
         }},
        {"/control/guest_visit_purpose",
         [this](const ApiCall& c) {
             return addVisitPurpose(c);
         }},
        {"/control/photo_addresses",
         [this](const ApiCall& c) {
             // The reply and the log read the prefix back from http_, so they show the value in
             // effect, not the one that was sent.
             http_->setPhotoAddressPrefix(c.text(QStringLiteral("prefix")));
             qInfo().noquote() << "control: photo addresses prefixed with" << http_->photoAddressPrefix();
             return ApiResult::success(QJsonObject{{"prefix", http_->photoAddressPrefix()}});
         }},
    };
    // Every entry gets Access::Control here, so a path added to the table cannot end up registered
    // with another access level.
    for (const Entry& entry : table)
        http->addRoute(QString::fromLatin1(entry.path), entry.handler, HttpApi::Access::Control);
}

ApiResult ControlRoutes::state(const ApiCall&)
{
    // An open session is a row without closed_at. The list further down has no such filter: with
    // two closed sessions and one open, open_sessions is 1 and sessions holds three rows.
    const QJsonObject sessions = store_->one(
        QStringLiteral("SELECT COUNT(*) AS open_sessions FROM client_session WHERE closed_at IS NULL"));
    return ApiResult::success(QJsonObject{
        {"http_port", http_->port()},
        {"ws_port", hub_->port()},
        {"ws_clients", hub_->clientsState()},
        {"open_sessions", sessions.value(QLatin1String("open_sessions"))},
        {"sessions", store_->all(QStringLiteral("SELECT id, client_id, service_id, identity_type_id,"
                                                " opened_at, closed_at FROM client_session"
                                                " ORDER BY opened_at"))},
        {"fault", faults_->state()},
        {"fingerprints_ready", enroller_->isReady()}});
}

ApiResult ControlRoutes::demo(const ApiCall&)
{
    return ApiResult::success(DemoSeeder::fixture(store_));
}

ApiResult ControlRoutes::fingerprint(const ApiCall& call)
{
    // Has to come before the query: seeding stores fingerprint rows without an image and the
    // enroller fills them in later, so an earlier read could find a row with nothing to send.
    enroller_->ensureReady();
    const QString clientId = call.uuid(QStringLiteral("client_id")).toString(QUuid::WithoutBraces);
    // Without a finger parameter number 5 is used, the left thumb, which the seeder enrols for its
    // demo people.
    const QJsonObject row =
        store_->one(QStringLiteral("SELECT image FROM fingerprint WHERE client_id = ? AND num_finger = ?"),
                    {clientId, call.integer(QStringLiteral("finger"), 5)});
    if (row.isEmpty())
        return ApiResult::failure(JsonRpcMessage::MethodNotFound, QStringLiteral("Not found"),
                                  QStringLiteral("Отпечаток этого пальца не зарегистрирован"));
    // The image travels through the JSON row as base64 text, since JSON has no type for raw bytes,
    // and is decoded before it is sent as a file.
    return ApiResult::file(QByteArray::fromBase64(row.value(QLatin1String("image")).toString().toLatin1()),
                           QByteArrayLiteral("image/bmp"));
}

ApiResult ControlRoutes::notify(const ApiCall& call)
{
    const QString name = call.text(QStringLiteral("name"));
    if (name.isEmpty())
        return invalid(QStringLiteral("Не указано имя уведомления (name)"));
    return ApiResult::success(
        QJsonObject{{"delivered", hub_->notify(name, call.object(QStringLiteral("data")))}});
}

ApiResult ControlRoutes::fault(const ApiCall& call)
{
    // Left without a value on purpose of the out parameter: it may be read only after
    // modeFromName() has returned true. Both names are checked before arm(), so a bad request
    // leaves the current fault as it was.
    FaultSwitch::Mode mode;
    if (!FaultSwitch::modeFromName(call.text(QStringLiteral("mode")), &mode))
        return invalid(QStringLiteral(
            "mode: none, slow, error, malformed, silent, disconnect, huge или huge_announced"));
    FaultSwitch::Channel channel;
    if (!FaultSwitch::channelFromName(call.text(QStringLiteral("channel")), &channel))
        return invalid(QStringLiteral("channel: all, http или ws"));
    faults_->arm(mode, int(call.integer(QStringLiteral("count"), 1)), channel,
                 int(call.integer(QStringLiteral("delay_ms"), FaultSwitch::defaultSlowDelayMs)));
    // The body size matters to the two huge modes alone; for the others size_mb is ignored. A
    // size_mb of 3 becomes 3 * 1024 * 1024 = 3145728 bytes.
    if (mode == FaultSwitch::Mode::Huge || mode == FaultSwitch::Mode::HugeAnnounced)
        faults_->setBodyBytes(call.integer(QStringLiteral("size_mb"), FaultSwitch::defaultHugeBodyMb) * 1024 *
                              1024);
    qInfo().noquote() << "control: fault" << FaultSwitch::modeName(mode) << "armed";
    return ApiResult::success(faults_->state());
}

ApiResult ControlRoutes::resume(const ApiCall& call)
{
    // The fault is cleared first, so that the silent mode is no longer armed when the held
    // requests are let go.
    faults_->clear();
    const int released = http_->releaseHeld(call.flag(QStringLiteral("answer")));
    qInfo().noquote() << "control: faults cleared," << released << "held request(s) released";
    return ApiResult::success(QJsonObject{{"released", released}, {"fault", faults_->state()}});
}

ApiResult ControlRoutes::stopAnswering(const ApiCall&)
{
    // Takes no parameters: where fault() defaults to a count of 1, this passes 0 and covers every
    // channel. resume() is the counterpart that ends it.
    faults_->arm(FaultSwitch::Mode::Silent, 0, FaultSwitch::Channel::All, 0);
    qInfo().noquote() << "control: stopped answering";
    return ApiResult::success(faults_->state());
}

ApiResult ControlRoutes::addVisitPurpose(const ApiCall& call)
{
    const QString name = call.text(QStringLiteral("name"));
    if (name.isEmpty())
        return invalid(QStringLiteral("Не указано название цели визита (name)"));
    const QString buildingId = call.has(QStringLiteral("building_id"))
                                   ? call.uuid(QStringLiteral("building_id")).toString(QUuid::WithoutBraces)
                                   : DemoSeeder::id(QStringLiteral("building/b"));
    // A purpose sent with just a name gets a group of the same name, so "Audit" yields a group
    // "Audit" holding one purpose "Audit".
    const QString groupName =
        call.has(QStringLiteral("group_name")) ? call.text(QStringLiteral("group_name")) : name;
    const QString groupId = Store::newId();
    const QString purposeId = Store::newId();
    // The group goes in first because the purpose row refers to its id; when that insert fails,
    // the || skips the second one.
    if (!store_->exec(QStringLiteral("INSERT INTO guest_visit_purpose_group (id, name) VALUES (?, ?)"),
                      {groupId, groupName}) ||
        !store_->exec(QStringLiteral("INSERT INTO guest_visit_purpose (id, name, group_id, building_id)"
                                     " VALUES (?, ?, ?, ?)"),
                      {purposeId, name, groupId, buildingId}))
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"), QString());
    return ApiResult::success(
        QJsonObject{{"guest_visit_purpose_id", purposeId}, {"guest_visit_purpose_group_id", groupId}});
}

ApiResult ControlRoutes::dropWebSockets(const ApiCall&)
{
    const int dropped = hub_->dropAll();
    qInfo().noquote() << "control:" << dropped << "WebSocket connection(s) dropped";
    return ApiResult::success(QJsonObject{{"dropped", dropped}});
}

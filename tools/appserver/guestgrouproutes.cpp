/*
 * Keeps the passage of a guest group as a small state machine whose state is the last event type
 * stored in the guest_group row: 0, then 17, 19, 18 and 20. The start and stop methods check that
 * state, store what the call brings and hand the step to recordEvent, which writes the journal,
 * moves the state and announces the change. The turnstile runs beside them and reports a full
 * group through a callback that ends in the same recordEvent. A step therefore has to be recorded
 * before the turnstile is started for it. HTTP and the hub share the same counted handlers.
 */
#include "guestgrouproutes.h"

#include "changenotifier.h"
#include "groupturnstile.h"
#include "httpapi.h"
#include "passagesimulator.h"
#include "store.h"
#include "websockethub.h"

#include <QJsonArray>

namespace {
// The installation's checkpoint events of a guest group.
enum GroupEvent
{
    // Also what toInt() gives for a group that has no event yet or no record at all, so both read
    // as "nothing started".
    NoEvent = 0,
    EnterStarted = 17,
    ExitStarted = 18,
    EnterEnded = 19,
    ExitEnded = 20
};
// Goes into identity_type_id of the journal rows that recordEvent writes, the same for entry and
// exit.
constexpr int otherIdentity = 4;

ApiResult invalid(const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"), description);
}

ApiResult refused(const QString& message, const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::ServerError, message, description);
}

// A null id becomes empty text, so the callers need a single isEmpty() test before they use it in
// a query.
QString idText(const ApiCall& call, const QString& key)
{
    const QUuid id = call.uuid(key);
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
}

// Gives a null variant, not empty text, for an absent id: the COALESCE(?, column) updates below
// then keep the stored value, and an insert stores NULL.
QVariant optionalId(const ApiCall& call, const QString& key)
{
    const QString id = idText(call, key);
    return id.isEmpty() ? QVariant() : QVariant(id);
}
} // namespace

GuestGroupRoutes::GuestGroupRoutes(Store* store, WebSocketHub* hub, QObject* parent)
    : QObject(parent)
    , store_(store)
    , hub_(hub)
    , turnstile_(new GroupTurnstile(store, hub, this))
{
    // The turnstile reports that the whole group has passed. The state is read afresh and must
    // still be the matching start: if the guard has already ended an entry, the state is 19 and
    // not 17, so no second end event is written.
    turnstile_->setWhenFull([this](const QString& groupId, bool inward) {
        const int state = record(groupId).value(QLatin1String("check_point_event_type_id")).toInt();
        if (state == (inward ? EnterStarted : ExitStarted))
            recordEvent(groupId, inward ? EnterEnded : ExitEnded);
    });
}

void GuestGroupRoutes::install(HttpApi* http, WebSocketHub* hub)
{
    // The names serve twice, as the hub's method name and as the last part of the HTTP path, so
    // both ways in reach the same handler.
    const QList<QPair<QString, HttpApi::Handler>> methods = {
        {QStringLiteral("guest_group"),
         [this](const ApiCall& c) {
             return guestGroup(c);
         }},
        {QStringLiteral("start_enter_guest_group"),
         [this](const ApiCall& c) {
             return startEnter(c);
         }},
        {QStringLiteral("stop_enter_guest_group"),
         [this](const ApiCall& c) {
             return stopEnter(c);
         }},
        {QStringLiteral("start_exit_guest_group"),
         [this](const ApiCall& c) {
             return startExit(c);
         }},
        {QStringLiteral("stop_exit_guest_group"),
         [this](const ApiCall& c) {
             return stopExit(c);
         }},
    };
    for (const auto& method : methods) {
        // Name and handler are copied into the lambda because it is called long after this loop
        // and its list are gone.
        const QString name = method.first;
        const HttpApi::Handler handler = method.second;
        // Each call is counted, so a test can tell that a step reached the server once.
        const HttpApi::Handler counted = [this, name, handler](const ApiCall& c) {
            // Counted before the handler runs, so refused calls count too, and a call through the
            // hub adds to the same number as one over HTTP.
            calls_[name] = calls_.value(name) + 1;
            return handler(c);
        };
        http->addRoute(QStringLiteral("/api/1.0/") + name, counted);
        hub->addMethod(name, counted);
    }
    // Registered without the counting wrapper and not with the hub: reading the counters through
    // this route does not change them.
    http->addRoute(
        QStringLiteral("/control/group_turnstile"), [this](const ApiCall& c) { return control(c); },
        HttpApi::Access::Control);
}

// Gives an empty object for an unknown group, which the callers take as "not found". The left
// joins keep a group whose purpose or responsible is missing. guest_visit_purpose_id may hold an
// id from either purpose table, hence the two joins and the COALESCE over their names.
QJsonObject GuestGroupRoutes::record(const QString& groupId) const
{
    return store_->one(
        QStringLiteral(
            "SELECT g.id, g.vezudede_id, g.building_id, g.client_responsible_group_id, g.check_point_id,"
            " g.guest_visit_purpose_id, g.guest_count, g.real_count, g.real_exit_count, g.group_created,"
            " g.enter_event_time, g.exit_event_time, g.check_point_event_type_id,"
            // The names of the purpose and the responsible, as the group list gives them.
            " COALESCE(p.name, pg.name) AS visit_purpose_name, r.surname AS responsible_surname,"
            " r.name AS responsible_name, r.patromic AS responsible_patromic"
            " FROM guest_group g LEFT JOIN guest_visit_purpose p ON p.id = g.guest_visit_purpose_id"
            " LEFT JOIN guest_visit_purpose_group pg ON pg.id = g.guest_visit_purpose_id"
            " LEFT JOIN client r ON r.id = g.client_responsible_group_id WHERE g.id = ?"),
        {groupId});
}

// The single place where the state moves. The gate, the guard and the counts are taken from the
// stored group, so a caller must save its changes to the row first. The announcements come last,
// so that a listener who asks again after one of them reads the new state.
void GuestGroupRoutes::recordEvent(const QString& groupId, int eventType)
{
    const QJsonObject group = record(groupId);
    // Chooses both the direction and the counter of the journal row: 17 and 19 give direction 1
    // with real_count, 18 and 20 give direction 2 with real_exit_count.
    const bool inward = eventType == EnterStarted || eventType == EnterEnded;
    const QString time = Store::eventTime();
    const QString checkPointId = group.value(QLatin1String("check_point_id")).toString();
    // The journal takes the building of the gate, which can differ from the building the group
    // itself is kept under.
    const QJsonObject checkPoint =
        store_->one(QStringLiteral("SELECT building_id FROM check_point WHERE id = ?"), {checkPointId});
    // Made here and kept, because the row is read back by this id for the announcement.
    const QString eventId = Store::newId();
    store_->exec(
        QStringLiteral(
            "INSERT INTO check_point_journal (id, event_time, check_point_id, building_id,"
            " identity_type_id, check_point_event_type_id, direction, is_confirmed, guest_group_id,"
            " guest_group_real_count, vezudede_id) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
        {eventId, time, checkPointId, checkPoint.value(QLatin1String("building_id")).toVariant(),
         otherIdentity, eventType, inward ? 1 : 2, groupId,
         group.value(inward ? QLatin1String("real_count") : QLatin1String("real_exit_count")).toInt(),
         group.value(QLatin1String("vezudede_id")).toVariant()});
    // This column is the state that the start and stop methods and the turnstile callback test.
    store_->exec(QStringLiteral("UPDATE guest_group SET check_point_event_type_id = ? WHERE id = ?"),
                 {eventType, groupId});
    // COALESCE keeps a time that is already there, so the field holds the first start and a later
    // one does not move it.
    if (eventType == EnterStarted)
        store_->exec(QStringLiteral("UPDATE guest_group SET enter_event_time = COALESCE(enter_event_time, ?)"
                                    " WHERE id = ?"),
                     {time, groupId});
    else if (eventType == ExitStarted)
        store_->exec(QStringLiteral("UPDATE guest_group SET exit_event_time = COALESCE(exit_event_time, ?)"
                                    " WHERE id = ?"),
                     {time, groupId});
    // Covers both ways to an end, the guard's stop and the turnstile's own report, so neither
    // caller has to stop it separately.
    if (eventType == EnterEnded || eventType == ExitEnded)
        turnstile_->stop(groupId);
    qInfo().noquote() << QStringLiteral("guest group %1… event %2").arg(groupId.left(8)).arg(eventType);
    hub_->notify(QStringLiteral("check_point_journal_changed"),
                 PassageSimulator(store_, hub_).journalRow(eventId));
    ChangeNotifier(store_, hub_).guestGroupChanged(groupId);
}

ApiResult GuestGroupRoutes::guestGroup(const ApiCall& call)
{
    const QString groupId = idText(call, QStringLiteral("id"));
    if (groupId.isEmpty())
        return invalid(QStringLiteral("Не указан идентификатор группы гостей (id)"));
    const QJsonObject group = record(groupId);
    if (group.isEmpty())
        return refused(QStringLiteral("Unknown guest group"), QStringLiteral("Группа гостей не найдена"));
    return ApiResult::success(group);
}

// Starts an entry or carries on one already started. The checks all come before the first write,
// so a refused call leaves the store as it was. A group with state 0 gets event 17; a repeated
// call in state 17 updates the row and starts the turnstile again without a new journal row.
ApiResult GuestGroupRoutes::startEnter(const ApiCall& call)
{
    const QString groupId = idText(call, QStringLiteral("id"));
    if (groupId.isEmpty())
        return invalid(QStringLiteral("Не указан идентификатор группы гостей (id)"));
    const QString checkPointId = idText(call, QStringLiteral("check_point_id"));
    if (checkPointId.isEmpty())
        return invalid(QStringLiteral("Не указана проходная (check_point_id)"));
    const QString responsibleId = idText(call, QStringLiteral("client_responsible_group_id"));
    if (responsibleId.isEmpty())
        return invalid(QStringLiteral("Не указан ответственный (client_responsible_group_id)"));
    // The default 0 lets one test refuse a missing count together with zero and negative ones.
    const qint64 guestCount = call.integer(QStringLiteral("guest_count"), 0);
    if (guestCount < 1)
        return invalid(QStringLiteral("Не указано количество гостей (guest_count)"));

    const QJsonObject checkPoint = store_->one(
        QStringLiteral("SELECT building_id, is_active FROM check_point WHERE id = ?"), {checkPointId});
    if (checkPoint.isEmpty())
        return refused(QStringLiteral("Unknown check point"), QStringLiteral("Проходная не найдена"));
    if (!checkPoint.value(QLatin1String("is_active")).toBool())
        return refused(QStringLiteral("Check point inactive"),
                       QStringLiteral("Проходная выведена из работы"));
    if (store_->one(QStringLiteral("SELECT id FROM client WHERE id = ?"), {responsibleId}).isEmpty())
        return refused(QStringLiteral("Unknown responsible"), QStringLiteral("Ответственный не найден"));
    // The purpose may be left out. A new group is then stored without one, and a known group keeps
    // the one it has.
    const QVariant purposeId = optionalId(call, QStringLiteral("guest_visit_purpose_id"));
    // The workstation's group dialog offers purpose groups; a single purpose is accepted too.
    if (!purposeId.isNull() &&
        store_
            ->one(QStringLiteral("SELECT id FROM guest_visit_purpose WHERE id = ?"
                                 " UNION SELECT id FROM guest_visit_purpose_group WHERE id = ?"),
                  {purposeId, purposeId})
            .isEmpty())
        return refused(QStringLiteral("Unknown purpose"), QStringLiteral("Цель визита не найдена"));

    // An empty record is no error here: its state reads as 0, passes both refusals below and leads
    // to the insert.
    const QJsonObject group = record(groupId);
    const int state = group.value(QLatin1String("check_point_event_type_id")).toInt();
    // State 20 is final for this id; the group cannot be started again under it.
    if (state == ExitEnded)
        return refused(QStringLiteral("Group gone"), QStringLiteral("Группа гостей уже вышла"));
    if (state == EnterEnded || state == ExitStarted)
        return refused(QStringLiteral("Group inside"), QStringLiteral("Группа гостей уже вошла"));

    // The workstation names the zone it serves; the group lists ask by building, so the group is kept under
    // the building of that zone (the gate's building when the zone is unknown).
    QString buildingId = store_->buildingOf(idText(call, QStringLiteral("building_id")));
    if (buildingId.isEmpty())
        buildingId = checkPoint.value(QLatin1String("building_id")).toString();
    const QVariant guardId = optionalId(call, QStringLiteral("vezudede_id"));
    bool stored = false;
    if (group.isEmpty()) {
        // The workstation's creation time is stored as sent; the server's clock stands in when the
        // call has none.
        const QString created = call.has(QStringLiteral("group_created"))
                                    ? call.text(QStringLiteral("group_created"))
                                    : Store::now();
        stored = store_->exec(
            QStringLiteral(
                "INSERT INTO guest_group (id, vezudede_id, building_id, client_responsible_group_id,"
                " check_point_id, guest_visit_purpose_id, guest_count, group_created)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {groupId, guardId, buildingId, responsibleId, checkPointId, purposeId, guestCount, created});
    } else {
        // Responsible, gate and guest count are replaced by those of the call, while a missing
        // guard or purpose leaves the stored one.
        stored = store_->exec(
            QStringLiteral("UPDATE guest_group SET vezudede_id = COALESCE(?, vezudede_id), building_id ="
                           " COALESCE(?, building_id), client_responsible_group_id = ?, check_point_id = ?,"
                           " guest_visit_purpose_id = COALESCE(?, guest_visit_purpose_id), guest_count = ?"
                           " WHERE id = ?"),
            {guardId, buildingId, responsibleId, checkPointId, purposeId, guestCount, groupId});
    }
    // Tested before the event is recorded, so that the journal gets no entry for a group that was
    // not saved.
    if (!stored)
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                  QStringLiteral("Не удалось сохранить группу гостей"));
    // Here state is still the value read before the write, which tells a first start from a
    // repeated one.
    if (state == EnterStarted)
        ChangeNotifier(store_, hub_).guestGroupChanged(groupId); // entry goes on: no second event
    else
        recordEvent(groupId, EnterStarted);
    // Started after the event is recorded: the callback for a full group acts only in state 17, so
    // a report that came before it would be passed over.
    turnstile_->start(groupId, true);
    return ApiResult::success(record(groupId));
}

// Possible from state 19, or from 18 as a repeated start, which announces the group again but
// writes no second event. State 0 or 17 means that the group is not yet inside, and 20 that it has
// left.
ApiResult GuestGroupRoutes::startExit(const ApiCall& call)
{
    const QString groupId = idText(call, QStringLiteral("id"));
    if (groupId.isEmpty())
        return invalid(QStringLiteral("Не указан идентификатор группы гостей (id)"));
    const QJsonObject group = record(groupId);
    if (group.isEmpty())
        return refused(QStringLiteral("Unknown guest group"), QStringLiteral("Группа гостей не найдена"));
    const int state = group.value(QLatin1String("check_point_event_type_id")).toInt();
    if (state == ExitEnded)
        return refused(QStringLiteral("Group gone"), QStringLiteral("Группа гостей уже вышла"));
    if (state != EnterEnded && state != ExitStarted)
        return refused(QStringLiteral("Group not inside"), QStringLiteral("Группа гостей ещё не вошла"));
    const QString checkPointId = idText(call, QStringLiteral("check_point_id"));
    if (!checkPointId.isEmpty()) {
        // The group may leave through another gate than it came in by.
        if (store_->one(QStringLiteral("SELECT id FROM check_point WHERE id = ?"), {checkPointId}).isEmpty())
            return refused(QStringLiteral("Unknown check point"), QStringLiteral("Проходная не найдена"));
        // Must precede recordEvent, which reads the gate from the row: the exit is then journaled
        // at the gate the group leaves by.
        store_->exec(QStringLiteral("UPDATE guest_group SET check_point_id = ? WHERE id = ?"),
                     {checkPointId, groupId});
    }
    const QVariant guardId = optionalId(call, QStringLiteral("vezudede_id"));
    if (!guardId.isNull())
        store_->exec(QStringLiteral("UPDATE guest_group SET vezudede_id = ? WHERE id = ?"),
                     {guardId, groupId});
    if (state == ExitStarted)
        ChangeNotifier(store_, hub_).guestGroupChanged(groupId);
    else
        recordEvent(groupId, ExitStarted);
    turnstile_->start(groupId, false);
    return ApiResult::success(record(groupId));
}

ApiResult GuestGroupRoutes::stopEnter(const ApiCall& call)
{
    return stop(call, true);
}

ApiResult GuestGroupRoutes::stopExit(const ApiCall& call)
{
    return stop(call, false);
}

// Serves both directions. For an entry, state 17 records event 19, state 19 answers with the
// record and writes nothing, and states 0, 18 and 20 are refused. For an exit the pair is 18 and
// 20.
ApiResult GuestGroupRoutes::stop(const ApiCall& call, bool inward)
{
    const QString groupId = idText(call, QStringLiteral("id"));
    if (groupId.isEmpty())
        return invalid(QStringLiteral("Не указан идентификатор группы гостей (id)"));
    const QJsonObject group = record(groupId);
    if (group.isEmpty())
        return refused(QStringLiteral("Unknown guest group"), QStringLiteral("Группа гостей не найдена"));
    const int state = group.value(QLatin1String("check_point_event_type_id")).toInt();
    const int started = inward ? EnterStarted : ExitStarted;
    const int ended = inward ? EnterEnded : ExitEnded;
    // The turnstile may have ended it a moment before the guard did: the same outcome, not an error.
    if (state == ended)
        return ApiResult::success(group);
    if (state != started)
        return refused(QStringLiteral("Not started"), inward
                                                          ? QStringLiteral("Вход группы гостей не начат")
                                                          : QStringLiteral("Выход группы гостей не начат"));
    // Stops the turnstile as well, since the event is an end. The record is read again for the
    // answer because the copy above still holds the old state.
    recordEvent(groupId, ended);
    return ApiResult::success(record(groupId));
}

// Both settings are optional, so a call without them just reads the present state. The answer is
// built after the changes and shows the values now in force.
ApiResult GuestGroupRoutes::control(const ApiCall& call)
{
    if (call.has(QStringLiteral("interval_ms")))
        turnstile_->setIntervalMs(int(call.integer(QStringLiteral("interval_ms"), turnstile_->intervalMs())));
    if (call.has(QStringLiteral("automatic")))
        turnstile_->setAutomatic(call.flag(QStringLiteral("automatic")));
    QStringList running = turnstile_->runningGroups();
    // Sorted so that the answer does not depend on the order in which the turnstile keeps its
    // groups.
    running.sort();
    QJsonObject calls;
    for (auto it = calls_.constBegin(); it != calls_.constEnd(); ++it)
        calls.insert(it.key(), it.value());
    return ApiResult::success(QJsonObject{{"interval_ms", turnstile_->intervalMs()},
                                          {"automatic", turnstile_->isAutomatic()},
                                          {"running", QJsonArray::fromStringList(running)},
                                          {"calls", calls}});
}

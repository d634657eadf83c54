/*
 * Plays a passage through a check point: works out who passes, writes the journal, updates the
 * person's location and visits, then tells the connected workstations. pass() handles single
 * people and hands requests with a guest group to passGroup(), which counts members instead of
 * tracking them. Both finish by re-reading the new event through journalRow(), so the notification
 * and the answer carry the same joined row. Database writes come before the notifications that
 * describe them.
 */
#include "passagesimulator.h"

#include "demoseeder.h"
#include "store.h"
#include "websockethub.h"

#include <QDateTime>

namespace {
// Values of Varo::CheckPointEventType.
enum EventType
{
    // These numbers are stored in check_point_event_type_id, and journalRow() looks up the event
    // name and colour by them, so they must agree with the ids in check_point_event_type.
    PassEnterEvent = 1,
    PassExitEvent = 2,
    PassDeniedEvent = 3,
    // A member of a guest group passes under the group's own event: nobody in a group carries a pass.
    GroupEnterEvent = 17,
    GroupExitEvent = 18
};

} // namespace

PassageSimulator::PassageSimulator(Store* store, WebSocketHub* hub)
    : store_(store)
    , hub_(hub)
{}

// The argument is the alias of the joined event type table; the journal itself must have the alias
// j. The order of the cases matters: a refused passage keeps the event colour even with goods, and
// goods win over a temporary pass, so a confirmed row with both gets #ffe0b2.
QString PassageSimulator::rowColorColumn(const QString& eventType)
{
    // A passage the guard should look at twice keeps its own colour even when it went through: goods carried
    // out, or a visitor on a temporary pass.
    return QStringLiteral("CASE WHEN j.is_confirmed = 0 THEN %1.desc_color"
                          " WHEN j.is_can_move_tangible = 1 THEN '#ffe0b2'"
                          " WHEN j.is_temporary_card = 1 THEN '#cfe8fc' ELSE %1.desc_color END AS desc_color")
        .arg(eventType);
}

// Client, card and event type are left joins because a group event has no client or card and a
// refused one may lack them; their columns then come back null. The check point is an inner join,
// so the row needs an existing one.
QJsonObject PassageSimulator::journalRow(const QString& eventId) const
{
    return store_->one(
        QStringLiteral(
            "SELECT j.id, j.event_time, j.check_point_id, p.name AS check_point_name, j.building_id,"
            " j.client_id, c.surname, c.name, c.patromic, c.client_type_id,"
            " CASE WHEN c.has_photo = 1 THEN '/photo/' || c.id || '.png' END AS photo, j.card_id,"
            " k.card_number, j.identity_type_id, j.check_point_event_type_id, t.name AS event_name, %1,"
            " j.direction, j.is_confirmed, j.is_temporary_card, j.is_can_move_tangible, j.guest_group_id,"
            " j.guest_group_real_count FROM check_point_journal j JOIN check_point p ON p.id = "
            "j.check_point_id"
            " LEFT JOIN client c ON c.id = j.client_id LEFT JOIN card k ON k.id = j.card_id"
            " LEFT JOIN check_point_event_type t ON t.id = j.check_point_event_type_id WHERE j.id = ?")
            .arg(rowColorColumn(QStringLiteral("t"))),
        {eventId});
}

ApiResult PassageSimulator::pass(const ApiCall& call)
{
    QString checkPointId = call.uuid(QStringLiteral("check_point_id")).toString(QUuid::WithoutBraces);
    // A null check point id falls back to one from the demo seed.
    if (call.uuid(QStringLiteral("check_point_id")).isNull())
        checkPointId = DemoSeeder::id(QStringLiteral("check_point/b/1"));
    const QJsonObject checkPoint = store_->one(
        QStringLiteral("SELECT id, building_id, zone_from_id, zone_to_id FROM check_point WHERE id = ?"),
        {checkPointId});
    if (checkPoint.isEmpty())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Unknown check point"),
                                  QStringLiteral("Проходная не найдена"));
    const QString direction = call.text(QStringLiteral("direction"));
    if (!direction.isEmpty() && direction != QLatin1String("in") && direction != QLatin1String("out"))
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid direction"),
                                  QStringLiteral("Направление прохода: in или out"));
    // An empty direction counts as inward.
    const bool inward = direction != QLatin1String("out");
    // A group takes precedence: any card or client in the same request is ignored.
    if (call.has(QStringLiteral("guest_group_id")))
        return passGroup(call, checkPoint, inward);

    QJsonObject card;
    if (call.has(QStringLiteral("card_uid")) || call.has(QStringLiteral("card_number"))) {
        const qint64 uid = call.has(QStringLiteral("card_uid"))
                               ? call.integer(QStringLiteral("card_uid"), -1)
                               : call.integer(QStringLiteral("card_number"), -1);
        card = store_->one(
            QStringLiteral("SELECT id, client_id, is_active, is_temporary FROM card WHERE card_uid = ?"),
            {uid});
    } else if (call.has(QStringLiteral("client_id"))) {
        // Picks the card the person would most likely use: active before withdrawn, then permanent
        // before temporary. An active temporary card therefore beats a withdrawn permanent one.
        card = store_->one(
            QStringLiteral("SELECT id, client_id, is_active, is_temporary FROM card WHERE client_id = ?"
                           " ORDER BY is_active DESC, is_temporary LIMIT 1"),
            {call.uuid(QStringLiteral("client_id")).toString(QUuid::WithoutBraces)});
        // A client without a card still gets a verdict: this substitute counts as active, so the
        // client's own state decides, and having no id it leaves card_id NULL in the journal.
        if (card.isEmpty())
            card = QJsonObject{
                {"client_id", call.uuid(QStringLiteral("client_id")).toString(QUuid::WithoutBraces)},
                {"is_active", true}};
    } else {
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Who passes?"),
                                  QStringLiteral("Укажите card_uid, card_number или client_id"));
    }
    const QString clientId = card.value(QLatin1String("client_id")).toString();
    // Stays empty for an unknown card as well as for a client id not in the store; both are
    // refused below.
    const QJsonObject client =
        clientId.isEmpty()
            ? QJsonObject()
            : store_->one(QStringLiteral("SELECT id, is_active FROM client WHERE id = ?"), {clientId});
    const bool temporary = card.value(QLatin1String("is_temporary")).toBool();
    int eventType = inward ? PassEnterEvent : PassExitEvent;
    bool confirmed = true;
    // An unknown card, a blocked person or a withdrawn card: the turnstile stays shut.
    if (client.isEmpty() || !client.value(QLatin1String("is_active")).toBool() ||
        !card.value(QLatin1String("is_active")).toBool()) {
        eventType = PassDeniedEvent;
        confirmed = false;
    }

    const QString eventId = Store::newId();
    const QString zoneId =
        checkPoint.value(inward ? QLatin1String("zone_to_id") : QLatin1String("zone_from_id")).toString();
    // Taken once and reused, so the journal event, the end of the old visit and the start of the
    // new one share the same moment.
    const QString time = Store::eventTime();
    // Refused passages are journalled too, as PassDeniedEvent with is_confirmed 0. Direction is
    // stored as 1 for in and 2 for out, and client_id is NULL when no client was found.
    store_->exec(
        QStringLiteral(
            "INSERT INTO check_point_journal (id, event_time, check_point_id, building_id, client_id,"
            " card_id, identity_type_id, check_point_event_type_id, direction, is_confirmed,"
            " is_temporary_card, is_can_move_tangible) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
        {eventId, time, checkPointId, checkPoint.value(QLatin1String("building_id")).toString(),
         client.isEmpty() ? QVariant() : clientId, card.value(QLatin1String("id")).toVariant(), eventType,
         inward ? 1 : 2, confirmed ? 1 : 0, temporary ? 1 : 0,
         call.flag(QStringLiteral("is_can_move_tangible")) ? 1 : 0});
    // A refused person has not moved, so location and visit history change only for a confirmed
    // passage.
    if (confirmed) {
        // Ends open visits before a new one is inserted; in the reverse order this update would
        // close the new visit at once, as its exited_at is still NULL.
        store_->exec(
            QStringLiteral(
                "UPDATE client_visit_history SET exited_at = ? WHERE client_id = ? AND exited_at IS NULL"),
            {time, clientId});
        if (inward) {
            store_->exec(QStringLiteral(
                             "INSERT OR REPLACE INTO client_location (client_id, visit_zone_id, building_id,"
                             " entered_at, is_temporary_card) VALUES (?, ?, ?, ?, ?)"),
                         {clientId, zoneId, checkPoint.value(QLatin1String("building_id")).toString(), time,
                          temporary ? 1 : 0});
            store_->exec(
                QStringLiteral("INSERT INTO client_visit_history (id, client_id, visit_zone_id, entered_at)"
                               " VALUES (?, ?, ?, ?)"),
                {Store::newId(), clientId, zoneId, time});
        } else {
            // Leaving removes the location and opens no visit, so the person is then in no zone.
            store_->exec(QStringLiteral("DELETE FROM client_location WHERE client_id = ?"), {clientId});
        }
    }
    // Read back by id to get the joined names and colour that the insert does not have.
    const QJsonObject row = journalRow(eventId);
    hub_->notify(QStringLiteral("check_point_journal_changed"), row);
    if (confirmed) {
        // On the way out visit_zone_id is sent as null, matching the deleted location.
        hub_->notify(QStringLiteral("client_visit_history_changed"),
                     QJsonObject{{"client_id", clientId},
                                 {"visit_zone_id", inward ? QJsonValue(zoneId) : QJsonValue()},
                                 {"building_id", checkPoint.value(QLatin1String("building_id"))},
                                 {"direction", inward ? 1 : 2},
                                 {"is_last_row", true}});
    }
    return ApiResult::success(row);
}

// Records one member per call and is never refused once the group exists. No client, location or
// visit is touched, since members are not identified.
ApiResult PassageSimulator::passGroup(const ApiCall& call, const QJsonObject& checkPoint, bool inward)
{
    const QString groupId = call.uuid(QStringLiteral("guest_group_id")).toString(QUuid::WithoutBraces);
    const QJsonObject group =
        store_->one(QStringLiteral("SELECT id FROM guest_group WHERE id = ?"), {groupId});
    if (group.isEmpty())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Unknown guest group"),
                                  QStringLiteral("Группа гостей не найдена"));
    // A column name cannot be bound as a query value, so it is put into the text; it is one of
    // these two constants and never comes from the request.
    const QString counter = inward ? QStringLiteral("real_count") : QStringLiteral("real_exit_count");
    store_->exec(QStringLiteral("UPDATE guest_group SET %1 = %1 + 1 WHERE id = ?").arg(counter), {groupId});
    // Read after the increment, so the number includes the current member: if real_count was 2,
    // this entry stores 3 in guest_group_real_count.
    const int count =
        store_->one(QStringLiteral("SELECT %1 AS n FROM guest_group WHERE id = ?").arg(counter), {groupId})
            .value("n")
            .toInt();
    const QString eventId = Store::newId();
    store_->exec(
        QStringLiteral("INSERT INTO check_point_journal (id, event_time, check_point_id, building_id,"
                       " identity_type_id, check_point_event_type_id, direction, is_confirmed,"
                       " guest_group_id, guest_group_real_count) VALUES (?, ?, ?, ?, 1, ?, ?, 1, ?, ?)"),
        {eventId, Store::eventTime(), checkPoint.value(QLatin1String("id")).toString(),
         checkPoint.value(QLatin1String("building_id")).toString(), inward ? GroupEnterEvent : GroupExitEvent,
         inward ? 1 : 2, groupId, count});
    const QJsonObject row = journalRow(eventId);
    // Only the journal change is announced, because no client's visit history changed.
    hub_->notify(QStringLiteral("check_point_journal_changed"), row);
    return ApiResult::success(row);
}

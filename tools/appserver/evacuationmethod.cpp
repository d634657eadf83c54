/*
 * Handles one building per call in a fixed order: check the reason and the zone, count the people
 * inside, change the store in one transaction, then notify subscribers and reply. The counts are
 * taken first because the transaction deletes the rows they come from. A refused or failed call
 * sends no notification and leaves no partial change. Each call, even a refused one, is remembered
 * in memory for the control listing, while the evacuation records themselves are read back from
 * the store.
 */
#include "evacuationmethod.h"

#include "httpapi.h"
#include "store.h"
#include "websockethub.h"

#include <QDateTime>
#include <QDebug>

namespace {
constexpr int buildingZoneType = 1;
constexpr int buildingClearedEventType = 6;
} // namespace

EvacuationMethod::EvacuationMethod(Store* store, WebSocketHub* hub, QObject* parent)
    : QObject(parent)
    , store_(store)
    , hub_(hub)
{}

// One handler serves both the WebSocket method and the HTTP route, so both transports give the
// same checks and effects. The handlers capture this, so the object must live as long as the hub
// and the HTTP API can call them.
void EvacuationMethod::install(HttpApi* http)
{
    const auto handler = [this](const ApiCall& call) {
        return evacuation(call);
    };
    hub_->addMethod(QStringLiteral("evacuation"), handler);
    http->addRoute(QStringLiteral("/api/1.0/evacuation"), handler);
    http->addRoute(
        QStringLiteral("/control/evacuations"), [this](const ApiCall& call) { return evacuations(call); },
        HttpApi::Access::Control);
}

ApiResult EvacuationMethod::evacuation(const ApiCall& call)
{
    // Recorded before any check, so the control listing also shows the params of calls that are
    // refused below.
    lastParams_ = call.params;
    ++callCount_;

    // A call without a type gets -1, which then goes through the same lookup as any other id and
    // is refused unless the table holds such a row.
    const qint64 typeId = call.integer(QStringLiteral("evacuation_type_id"), -1);
    if (store_->one(QStringLiteral("SELECT id FROM evacuation_type WHERE id = ?"), {typeId}).isEmpty())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Unknown evacuation type"),
                                  QStringLiteral("Неизвестная причина эвакуации (%1)").arg(typeId));
    // The id is rewritten as text without braces, since it is compared as text with the ids in the
    // store. A null UUID is rejected before the zone query runs, and the error quotes the text as
    // the caller sent it.
    const QString zoneId = call.uuid(QStringLiteral("zone_id")).toString(QUuid::WithoutBraces);
    if (call.uuid(QStringLiteral("zone_id")).isNull() ||
        store_
            ->one(QStringLiteral("SELECT id FROM zone WHERE id = ? AND zone_type_id = ?"),
                  {zoneId, buildingZoneType})
            .isEmpty())
        return ApiResult::failure(
            JsonRpcMessage::ServerError, QStringLiteral("Unknown building"),
            QStringLiteral("Здание %1 не найдено").arg(call.text(QStringLiteral("zone_id"))));

    // COUNT(DISTINCT) skips NULL, so people without a group add nothing to the number of groups.
    // SUM over no rows gives NULL, which COALESCE turns into 0 for an empty building. Example:
    // five rows with groups NULL, NULL, A, A, B give clients 2, groups 2 and group_clients 3.
    const QJsonObject counts = store_->one(
        QStringLiteral(
            "SELECT COALESCE(SUM(CASE WHEN guest_group_id IS NULL THEN 1 ELSE 0 END), 0) AS clients,"
            " COUNT(DISTINCT guest_group_id) AS groups,"
            " COALESCE(SUM(CASE WHEN guest_group_id IS NULL THEN 0 ELSE 1 END), 0) AS group_clients"
            " FROM client_location WHERE building_id = ?"),
        {zoneId});
    const int clients = counts.value(QLatin1String("clients")).toInt();
    const int groups = counts.value(QLatin1String("groups")).toInt();
    const int groupClients = counts.value(QLatin1String("group_clients")).toInt();

    const QDateTime now = QDateTime::currentDateTime();
    // Converting to a fixed offset makes the ISO text carry that offset, such as +03:00; a plain
    // local time would be written without one.
    const QString nowText = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    const QString evacuationId = Store::newId();
    const QUuid vezudedeId = call.uuid(QStringLiteral("vezudede_id"));
    const QUuid serviceId = call.uuid(QStringLiteral("service_id"));

    store_->transaction();
    // The visits must be closed before the locations are deleted, because the UPDATE finds its
    // clients through client_location. The && chain skips the remaining statements after the first
    // failure. Optional ids and the name are stored as NULL when absent.
    const bool ok =
        store_->exec(
            QStringLiteral("UPDATE client_visit_history SET exited_at = ? WHERE exited_at IS NULL AND"
                           " client_id IN (SELECT client_id FROM client_location WHERE building_id = ?)"),
            {nowText, zoneId}) &&
        store_->exec(QStringLiteral("DELETE FROM client_location WHERE building_id = ?"), {zoneId}) &&
        store_->exec(
            QStringLiteral("INSERT INTO evacuation (id, zone_id, event_date, evacuation_type_id, vezudede_id,"
                           " vezudede_fio, service_id, last_client_count, last_groups_count,"
                           " last_groups_client_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {evacuationId, zoneId, nowText, typeId,
             vezudedeId.isNull() ? QVariant() : vezudedeId.toString(QUuid::WithoutBraces),
             call.has(QStringLiteral("vezudede_fio")) ? call.text(QStringLiteral("vezudede_fio"))
                                                      : QVariant(),
             serviceId.isNull() ? QVariant() : serviceId.toString(QUuid::WithoutBraces), clients, groups,
             groupClients});
    if (!ok || !store_->commit()) {
        store_->rollback();
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                  QStringLiteral("Не удалось записать эвакуацию"));
    }
    qInfo().noquote() << QStringLiteral("evacuation of building %1…: %2 people, %3 groups (%4 people)")
                             .arg(zoneId.left(8))
                             .arg(clients)
                             .arg(groups)
                             .arg(groupClients);

    // Sent only after the commit, so a subscriber that queries the store on hearing this finds the
    // building already emptied.
    hub_->notify(
        QStringLiteral("check_point_journal_changed"),
        QJsonObject{{"check_point_event_type_id", buildingClearedEventType}, {"building_id", zoneId}});
    hub_->notify(QStringLiteral("client_visit_history_changed"),
                 QJsonObject{{"is_last_row", true}, {"visit_zone_id", zoneId}});
    return ApiResult::success(QJsonObject{{"is_ok", true},
                                          {"evacuation_id", evacuationId},
                                          {"last_client_count", clients},
                                          {"last_groups_count", groups},
                                          {"last_groups_client_count", groupClients}});
}

ApiResult EvacuationMethod::evacuations(const ApiCall&)
{
    return ApiResult::success(QJsonObject{
        {"calls", callCount_},
        {"last_params", lastParams_},
        {"evacuations", store_->all(QStringLiteral(
                            "SELECT id, zone_id, event_date, evacuation_type_id, vezudede_id, vezudede_fio,"
                            " service_id, last_client_count, last_groups_count, last_groups_client_count"
                            " FROM evacuation ORDER BY event_date DESC"))}});
}

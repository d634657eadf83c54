/*
 * Writes changes of clients and guest groups to the store and tells the workstations about them.
 * The notifying methods read the row back from the store instead of taking values from the caller,
 * so they have to run after the write. The two handlers follow one path: check that the record
 * exists, update the columns that the call names, announce once, and answer with the stored row.
 */
#include "changenotifier.h"

#include "store.h"
#include "websockethub.h"

#include <QDateTime>

namespace {
ApiResult notFound(const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Not found"), description);
}
} // namespace

ChangeNotifier::ChangeNotifier(Store* store, WebSocketHub* hub)
    : store_(store)
    , hub_(hub)
{}

// Gives an empty object when no client has this id; changeClient() uses that as its existence test
// and clientChanged() as its sign to fall back to the bare id.
QJsonObject ChangeNotifier::clientRow(const QString& clientId) const
{
    return store_->one(
        QStringLiteral("SELECT id, surname, name, patromic, client_type_id, is_active FROM client"
                       " WHERE id = ?"),
        {clientId});
}

// Holds only part of the group's columns: the purpose, responsible group and vezudede_id are not
// among them, so neither the notification nor the answer shows those.
QJsonObject ChangeNotifier::groupRow(const QString& groupId) const
{
    return store_->one(
        QStringLiteral("SELECT id, building_id, check_point_id, guest_count, real_count,"
                       " real_exit_count, check_point_event_type_id FROM guest_group WHERE id = ?"),
        {groupId});
}

void ChangeNotifier::clientChanged(const QString& clientId)
{
    // When the row is already gone the message still goes out, with nothing but the id, so that a
    // receiver can tell which client is meant.
    QJsonObject row = clientRow(clientId);
    if (row.isEmpty())
        row.insert(QStringLiteral("id"), clientId);
    hub_->notify(QStringLiteral("client_changed"), row);
}

void ChangeNotifier::clientRemoved(const QString& clientId)
{
    // Carries the id alone, because after a removal there is no row left to read.
    hub_->notify(QStringLiteral("client_removed"), QJsonObject{{"id", clientId}});
}

void ChangeNotifier::guestGroupChanged(const QString& groupId)
{
    QJsonObject row = groupRow(groupId);
    if (row.isEmpty())
        row.insert(QStringLiteral("id"), groupId);
    hub_->notify(QStringLiteral("guest_groups_changed"), row);
}

void ChangeNotifier::guestGroupRemoved(const QString& groupId)
{
    hub_->notify(QStringLiteral("guest_groups_removed"), QJsonObject{{"id", groupId}});
}

ApiResult ChangeNotifier::changeClient(const ApiCall& call)
{
    const QString clientId = call.uuid(QStringLiteral("client_id")).toString(QUuid::WithoutBraces);
    if (clientRow(clientId).isEmpty())
        return notFound(QStringLiteral("Клиент не найден"));
    // Each field is tested for presence first, so a call that leaves one out keeps the stored
    // value.
    if (call.has(QStringLiteral("is_active")))
        store_->exec(QStringLiteral("UPDATE client SET is_active = ? WHERE id = ?"),
                     {call.flag(QStringLiteral("is_active")) ? 1 : 0, clientId});
    if (call.has(QStringLiteral("client_type_id")))
        store_->exec(QStringLiteral("UPDATE client SET client_type_id = ? WHERE id = ?"),
                     {call.integer(QStringLiteral("client_type_id")), clientId});
    // A name as an administrator may type it, markup and all.
    for (const char* field : {"surname", "name", "patromic"}) {
        const QString key = QString::fromLatin1(field);
        // The column name is put into the SQL text because a placeholder can only stand for a
        // value; it comes from the fixed list above, while the new value is bound.
        if (call.has(key))
            store_->exec(QStringLiteral("UPDATE client SET %1 = ? WHERE id = ?").arg(key),
                         {call.text(key), clientId});
    }
    // One announcement after all the updates, so the workstations never get a half-changed row
    // from this call. It is sent even when the call named no field to change.
    clientChanged(clientId);
    return ApiResult::success(clientRow(clientId));
}

ApiResult ChangeNotifier::changeGuestGroup(const ApiCall& call)
{
    QString groupId = call.uuid(QStringLiteral("guest_group_id")).toString(QUuid::WithoutBraces);
    // With no id in the call, the value read above is replaced by a new one in this branch, and
    // the steps below then treat new and existing groups alike.
    if (!call.has(QStringLiteral("guest_group_id"))) {
        // A new group that has come in through the checkpoint.
        const QString checkPointId =
            call.uuid(QStringLiteral("check_point_id")).toString(QUuid::WithoutBraces);
        // The building is taken from the checkpoint, not from the call, so the two cannot disagree
        // in the new row.
        const QJsonObject checkPoint =
            store_->one(QStringLiteral("SELECT building_id FROM check_point WHERE id = ?"), {checkPointId});
        if (checkPoint.isEmpty())
            return notFound(QStringLiteral("Проходная не найдена"));
        groupId = Store::newId();
        const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
        // Creation and entry get the same moment. Event type 19 is only the starting value: a
        // check_point_event_type_id in the same call overwrites it below.
        store_->exec(
            QStringLiteral("INSERT INTO guest_group (id, building_id, check_point_id, group_created,"
                           " enter_event_time, check_point_event_type_id) VALUES (?, ?, ?, ?, ?, 19)"),
            {groupId, checkPoint.value(QLatin1String("building_id")).toString(), checkPointId, now, now});
    } else if (groupRow(groupId).isEmpty()) {
        return notFound(QStringLiteral("Группа гостей не найдена"));
    }
    // Columns a test may set on any group; the names are fixed here, only the values come from the call.
    for (const char* column : {"real_count", "real_exit_count", "guest_count", "check_point_event_type_id"}) {
        const QString key = QString::fromLatin1(column);
        if (call.has(key))
            store_->exec(QStringLiteral("UPDATE guest_group SET %1 = ? WHERE id = ?").arg(key),
                         {call.integer(key), groupId});
    }
    // These columns hold ids, so they are read as UUIDs and stored without braces, the same form
    // used for the ids in the queries; the loop above reads its columns as integers.
    for (const char* column : {"guest_visit_purpose_id", "client_responsible_group_id", "vezudede_id"}) {
        const QString key = QString::fromLatin1(column);
        if (call.has(key))
            store_->exec(QStringLiteral("UPDATE guest_group SET %1 = ? WHERE id = ?").arg(key),
                         {call.uuid(key).toString(QUuid::WithoutBraces), groupId});
    }
    guestGroupChanged(groupId);
    return ApiResult::success(groupRow(groupId));
}

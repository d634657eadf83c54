/*
 * Answers the statistics requests, either with rows counted from the store's tables or with a
 * canned answer set beforehand through control. handle counts each known request and adds its name
 * to a sequence, then looks for a canned answer and, without one, runs the matching query. The
 * counts, the sequence and the canned answers sit in the store's meta under the keys below, where
 * empty text stands for nothing set. control changes that state and reports it, so the two methods
 * meet only in the store.
 */
#include "statisticroutes.h"

#include "store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
const QString cannedPrefix = QStringLiteral("statistic_canned/");
const QString countPrefix = QStringLiteral("statistic_requests/");
const QString sequenceKey = QStringLiteral("statistic_sequence");

QJsonObject row(std::initializer_list<QPair<QString, QJsonValue>> members)
{
    QJsonObject object;
    for (const auto& member : members)
        object.insert(member.first, member.second);
    return object;
}

// Rows of a statement, with every column taken as it is (no flag conversion: the statistics send 0/1).
QJsonArray plainRows(const Store* store, const QString& sql)
{
    QJsonArray rows;
    QSqlQuery query = store->prepare(sql);
    // A failed statement gives the same empty array as one without rows.
    if (!Store::run(query))
        return rows;
    const QSqlRecord record = query.record();
    while (query.next()) {
        QJsonObject object;
        for (int i = 0; i < record.count(); ++i) {
            const QVariant value = query.value(i);
            // A NULL column stays in the object as JSON null, so each row has the same keys.
            object.insert(record.fieldName(i),
                          value.isNull() ? QJsonValue() : QJsonValue::fromVariant(value));
        }
        rows.append(object);
    }
    return rows;
}
} // namespace

StatisticRoutes::StatisticRoutes(Store* store)
    : store_(store)
{}

// The names that handle accepts and control resets and reports. A new one needs its branch in
// handle and may not contain a space, which separates the names in the sequence.
const QStringList& StatisticRoutes::names()
{
    static const QStringList list = {QStringLiteral("client_type"), QStringLiteral("client_in_building"),
                                     QStringLiteral("group_client_in_building"),
                                     QStringLiteral("temporary_card_in_building"),
                                     QStringLiteral("last_evacuation")};
    return list;
}

ApiResult StatisticRoutes::handle(const ApiCall& call)
{
    const QString name = call.pathTail;
    if (!names().contains(name))
        return ApiResult::failure(JsonRpcMessage::MethodNotFound, QStringLiteral("Method Not Found"),
                                  QStringLiteral("Статистика %1 не ведётся сервером").arg(name));
    // Comes after the name check and before the canned answer, so unknown names are not counted
    // and canned requests are. Missing text reads as 0, so the first request stores 1.
    store_->setMeta(countPrefix + name, QString::number(store_->meta(countPrefix + name).toInt() + 1));
    // Two requests leave "client_type last_evacuation " here; the text grows until reset_counts
    // empties it.
    store_->setMeta(sequenceKey, store_->meta(sequenceKey) + name + QLatin1Char(' '));

    const QString canned = store_->meta(cannedPrefix + name);
    if (!canned.isEmpty()) {
        const QJsonObject answer = QJsonDocument::fromJson(canned.toUtf8()).object();
        const QJsonArray rows = answer.value(QLatin1String("rows")).toArray();
        // The shape "bare" sends the array itself as the body; other shapes go through the usual
        // success result.
        if (answer.value(QLatin1String("shape")).toString() == QLatin1String("bare"))
            return ApiResult::file(QJsonDocument(rows).toJson(QJsonDocument::Compact),
                                   QByteArrayLiteral("application/json"));
        return ApiResult::success(rows);
    }

    if (name == QLatin1String("client_type"))
        return ApiResult::success(clientType());
    if (name == QLatin1String("client_in_building"))
        return ApiResult::success(clientInBuilding());
    if (name == QLatin1String("group_client_in_building"))
        return ApiResult::success(groupClientInBuilding());
    if (name == QLatin1String("temporary_card_in_building"))
        return ApiResult::success(temporaryCardInBuilding());
    // Only last_evacuation is left here; a new name without a branch of its own would get this
    // answer too.
    return ApiResult::success(lastEvacuation());
}

// Active and inactive people of a type come as separate rows, and a combination nobody has gives
// no row.
QJsonArray StatisticRoutes::clientType() const
{
    return plainRows(
        store_, QStringLiteral("SELECT client_type_id, is_active, COUNT(*) AS cnt_client FROM client"
                               " GROUP BY client_type_id, is_active ORDER BY client_type_id, is_active"));
}

// Rows tied to a guest group are left out, as groupClientInBuilding counts groups from their own
// totals.
QJsonArray StatisticRoutes::clientInBuilding() const
{
    return plainRows(store_, QStringLiteral("SELECT c.client_type_id, l.visit_zone_id, COUNT(*) AS cnt_client"
                                            " FROM client_location l JOIN client c ON c.id = l.client_id"
                                            " WHERE l.guest_group_id IS NULL"
                                            " GROUP BY c.client_type_id, l.visit_zone_id"
                                            " ORDER BY l.visit_zone_id, c.client_type_id"));
}

// A group with 10 entered and 4 exited adds 6; one that has left entirely is filtered out. The
// LEFT JOIN keeps groups without a checkpoint, which fall back to the group's building.
QJsonArray StatisticRoutes::groupClientInBuilding() const
{
    // The members of a group are not tracked one by one: a group is inside with its entered minus exited
    // count, in the zone its checkpoint leads into.
    return plainRows(store_,
                     QStringLiteral("SELECT COALESCE(p.zone_to_id, g.building_id) AS building_id,"
                                    " SUM(g.real_count - g.real_exit_count) AS cnt_client"
                                    " FROM guest_group g LEFT JOIN check_point p ON p.id = g.check_point_id"
                                    " WHERE g.real_count > g.real_exit_count"
                                    " GROUP BY COALESCE(p.zone_to_id, g.building_id) ORDER BY 1"));
}

// Rows tied to a guest group count here too, unlike in clientInBuilding.
QJsonArray StatisticRoutes::temporaryCardInBuilding() const
{
    return plainRows(store_,
                     QStringLiteral("SELECT visit_zone_id, COUNT(*) AS cnt_client FROM client_location"
                                    " WHERE is_temporary_card = 1 GROUP BY visit_zone_id ORDER BY 1"));
}

QJsonArray StatisticRoutes::lastEvacuation() const
{
    // Keeps an evacuation when its zone has no later one; at equal dates the higher rowid wins, so
    // a zone gives one row.
    const QJsonArray latest = plainRows(
        store_,
        QStringLiteral(
            "SELECT e.id, e.zone_id, e.event_date, e.evacuation_type_id, e.last_client_count,"
            " e.last_groups_count, e.last_groups_client_count FROM evacuation e"
            " WHERE NOT EXISTS (SELECT 1 FROM evacuation n WHERE n.zone_id = e.zone_id"
            " AND (n.event_date > e.event_date OR (n.event_date = e.event_date AND n.rowid > e.rowid)))"
            " ORDER BY e.event_date DESC"));
    QJsonArray rows;
    for (const QJsonValue& value : latest) {
        const QJsonObject evacuation = value.toObject();
        rows.append(row(
            {{QStringLiteral("id"), evacuation.value(QLatin1String("id"))},
             {QStringLiteral("zone_id"), evacuation.value(QLatin1String("zone_id"))},
             {QStringLiteral("event_date"), evacuation.value(QLatin1String("event_date"))},
             {QStringLiteral("evacuation_type_id"), evacuation.value(QLatin1String("evacuation_type_id"))},
             {QStringLiteral("addition_data"),
              row({{QStringLiteral("last_client_count"),
                    evacuation.value(QLatin1String("last_client_count"))},
                   {QStringLiteral("last_groups_count"),
                    evacuation.value(QLatin1String("last_groups_count"))},
                   {QStringLiteral("last_groups_client_count"),
                    evacuation.value(QLatin1String("last_groups_client_count"))}})}}));
    }
    return rows;
}

ApiResult StatisticRoutes::control(const ApiCall& call)
{
    // The steps run in this order, so one call can clear everything, reset the counts and set a
    // new canned answer, and an unknown path leaves the first two done.
    if (call.flag(QStringLiteral("clear"))) {
        for (const QString& name : names())
            store_->setMeta(cannedPrefix + name, QString());
    }
    if (call.flag(QStringLiteral("reset_counts"))) {
        for (const QString& name : names())
            store_->setMeta(countPrefix + name, QString());
        store_->setMeta(sequenceKey, QString());
    }
    if (call.has(QStringLiteral("path"))) {
        const QString name = call.text(QStringLiteral("path"));
        if (!names().contains(name))
            return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                      QStringLiteral("Статистика %1 не ведётся сервером").arg(name));
        // An empty array is still a canned answer, because the stored text around it is not empty.
        // Rows that are missing or not an array remove the canned answer for this path.
        if (call.params.value(QLatin1String("rows")).isArray()) {
            const QString shape = call.text(QStringLiteral("shape"));
            const QJsonObject answer{{"rows", call.params.value(QLatin1String("rows"))},
                                     {"shape", shape.isEmpty() ? QStringLiteral("result") : shape}};
            store_->setMeta(cannedPrefix + name,
                            QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        } else {
            store_->setMeta(cannedPrefix + name, QString());
        }
    }
    // Read after the changes above, so the answer shows the new state.
    QJsonObject requests;
    QJsonArray canned;
    for (const QString& name : names()) {
        requests.insert(name, store_->meta(countPrefix + name).toInt());
        if (!store_->meta(cannedPrefix + name).isEmpty())
            canned.append(name);
    }
    return ApiResult::success(QJsonObject{
        {"requests", requests},
        {"sequence",
         QJsonArray::fromStringList(store_->meta(sequenceKey).split(QLatin1Char(' '), Qt::SkipEmptyParts))},
        {"canned", canned}});
}

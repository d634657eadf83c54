/*
 * Turns a request for a reference list into one SELECT built from a fixed table of entities.
 * list() finds the entity, gathers the filters from the params, checks each against the entity's
 * columns, and adds conditions, order and page to the entity's own query. Column names enter the
 * SQL text only after that check, and values are bound through placeholders. The order of the
 * bound values must therefore follow the order of the marks in the text.
 */
#include "codifiercatalog.h"

#include "store.h"

#include <QJsonArray>

namespace {
const QString filterFieldKey = QStringLiteral("filter_field");
const QString filterValueKey = QStringLiteral("filter_value");
const QString offsetKey = QStringLiteral("offset");
const QString limitKey = QStringLiteral("limit");

// A braced UUID has 38 characters, 36 of its own and two braces, so mid(1, 36) keeps the bare id.
// Other text is only trimmed.
QString withoutBraces(QString value)
{
    value = value.trimmed();
    if (value.size() == 38 && value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
        return value.mid(1, 36);
    return value;
}

// Brings the accepted shapes to one list: "a, b,,c" gives a, b and c, an array gives its items
// without splitting them at commas, and a number or boolean gives one value. An empty text or
// array gives an empty list, which list() takes as no filter.
QVariantList filterValues(const QJsonValue& value)
{
    QVariantList values;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& item : array)
            values.append(item.isString() ? QVariant(withoutBraces(item.toString())) : item.toVariant());
    } else if (value.isString()) {
        const QStringList parts = value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& part : parts)
            values.append(withoutBraces(part));
    } else {
        values.append(value.toVariant());
    }
    return values;
}
} // namespace

namespace {
// One row of the table. To add a list, add a row; its columns must be names that its select
// produces.
struct Entity
{
    const char* name;
    const char* select; // the records, as a sub-query
    // The columns open to filtering, split at commas and compared exactly, so no blanks may stand
    // between them. A select may return more than these: the address of a zone is in the records
    // but cannot be filtered on.
    const char* columns;
    const char* orderBy;
};

// clang-format off
const Entity entityTable[] = {
    {"zones", "SELECT id, name, zone_type_id, parent_id, building_id, address FROM zone",
     "id,name,zone_type_id,parent_id,building_id", "zone_type_id, name"},
    {"buildings", "SELECT id, name, address FROM zone WHERE zone_type_id = 1", "id,name", "name"},
    {"check_point", "SELECT id, name, building_id, zone_from_id, zone_to_id, zone_to_id AS enter_zone_id,"
                    " check_point_type_id, icon_url FROM check_point WHERE is_active = 1",
     "id,name,building_id,zone_from_id,zone_to_id,enter_zone_id,check_point_type_id", "name"},
    {"evacuation_type", "SELECT id, name FROM evacuation_type", "id,name", "id"},
    {"client_type", "SELECT id, name, type_group FROM client_type", "id,name,type_group", "id"},
    {"doc_type", "SELECT id, name FROM doc_type", "id,name", "id"},
    {"guest_memo_state", "SELECT id, name FROM guest_memo_state", "id,name", "id"},
    {"check_point_event_type", "SELECT id, name, is_confirmed, desc_color FROM check_point_event_type",
     "id,name,is_confirmed", "id"},
    // A purpose group belongs to the buildings that offer one of its purposes.
    {"guest_visit_purpose_group", "SELECT DISTINCT g.id, g.name, p.building_id FROM guest_visit_purpose_group g"
                                  " JOIN guest_visit_purpose p ON p.group_id = g.id",
     "id,name,building_id", "name"},
    {"guest_visit_purpose_vezudede", "SELECT id, name, group_id, building_id FROM guest_visit_purpose"
                                     " WHERE is_for_vezudede = 1",
     "id,name,group_id,building_id", "name"},
};
// clang-format on

const Entity* findEntity(const QString& name)
{
    // The match is exact and case-sensitive. The result points into the static table, so it stays
    // valid and nobody has to free it.
    for (const Entity& entity : entityTable) {
        if (name == QLatin1String(entity.name))
            return &entity;
    }
    return nullptr;
}
} // namespace

QVariant CodifierCatalog::buildingOf(const QVariant& zoneId) const
{
    // A zone without a building_id is its own building, which COALESCE covers: zone a inside
    // building b gives b, while b itself gives b.
    const QJsonObject zone = store_->one(
        QStringLiteral("SELECT COALESCE(building_id, id) AS building_id FROM zone WHERE id = ?"), {zoneId});
    return zone.isEmpty() ? zoneId : zone.value(QLatin1String("building_id")).toVariant();
}

CodifierCatalog::CodifierCatalog(Store* store)
    : store_(store)
{}

QStringList CodifierCatalog::entities() const
{
    QStringList result;
    for (const Entity& entity : entityTable)
        result.append(QString::fromLatin1(entity.name));
    return result;
}

ApiResult CodifierCatalog::list(const QString& entityName, const ApiCall& call) const
{
    const Entity* entity = findEntity(entityName);
    if (!entity)
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Unknown codifier"),
                                  QStringLiteral("Справочник «%1» не найден").arg(entityName));
    const QStringList columns = QString::fromLatin1(entity->columns).split(QLatin1Char(','));

    QJsonObject filters;
    // The paging and filter-pair keys are not columns, so they are left out here; otherwise the
    // check below would refuse them as unknown fields.
    for (auto it = call.params.constBegin(); it != call.params.constEnd(); ++it) {
        if (it.key() == filterFieldKey || it.key() == filterValueKey || it.key() == offsetKey ||
            it.key() == limitKey)
            continue;
        filters.insert(it.key(), it.value());
    }
    const QString filterField = call.text(filterFieldKey);
    // Goes into the same object as the plain items, so for a column named both ways the pair
    // replaces the plain value.
    if (!filterField.isEmpty() && call.params.contains(filterValueKey))
        filters.insert(filterField, call.params.value(filterValueKey));

    QStringList conditions;
    QVariantList values;
    for (auto it = filters.constBegin(); it != filters.constEnd(); ++it) {
        // An unknown field is refused rather than ignored, so a misspelt filter cannot pass as a
        // full list. This check is also what allows the key to be placed in the SQL text below.
        if (!columns.contains(it.key()))
            return ApiResult::failure(
                JsonRpcMessage::InvalidParams, QStringLiteral("Unknown filter field"),
                QStringLiteral("В справочнике «%1» нет поля «%2»").arg(entityName, it.key()));
        QVariantList fieldValues = filterValues(it.value());
        // A workstation names its building by the zone it stands in; any zone stands for its building.
        if (it.key() == QLatin1String("building_id")) {
            for (QVariant& value : fieldValues)
                value = buildingOf(value);
        }
        // A filter with no values adds no condition, as "IN ()" would match nothing; "name="
        // therefore gives the same records as no name filter.
        if (fieldValues.isEmpty())
            continue;
        QStringList marks;
        for (const QVariant& value : fieldValues) {
            marks.append(QStringLiteral("?"));
            values.append(value);
        }
        // One value gives "name = ?", and two give "name IN (?,?)". Conditions on different
        // columns are joined with AND.
        conditions.append(marks.size() == 1
                              ? QStringLiteral("%1 = ?").arg(it.key())
                              : QStringLiteral("%1 IN (%2)").arg(it.key(), marks.join(QLatin1Char(','))));
    }
    // Wrapping the select as a sub-query lets the conditions use its output names, such as
    // enter_zone_id, and keeps them apart from a WHERE or JOIN inside it.
    QString sql = QStringLiteral("SELECT * FROM (%1) AS e").arg(QString::fromLatin1(entity->select));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + QString::fromLatin1(entity->orderBy);
    // Pages for the table models: "limit" rows from "offset"; no limit means all rows.
    const qint64 limit = call.integer(limitKey, -1);
    const qint64 offset = call.integer(offsetKey, 0);
    // SQLite takes OFFSET only after a LIMIT, and a limit of -1 means no limit there: offset 20
    // alone becomes LIMIT -1 OFFSET 20. A limit of 10 with offset -5 becomes LIMIT 10 OFFSET 0.
    // Both values are appended last because their marks end the statement.
    if (limit > 0 || offset > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        values.append(limit > 0 ? limit : -1);
        values.append(qMax<qint64>(0, offset));
    }
    return ApiResult::success(store_->all(sql, values));
}

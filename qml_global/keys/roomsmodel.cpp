/*
 * Loads the rooms with one query and serves them from memory by role. The setters and
 * refreshData() all go through fillForm(), which replaces every row inside a model reset, so views
 * rebuild instead of following single changes. Changing several properties in turn runs a load for
 * each.
 */
#include "roomsmodel.h"

#include "keysqlquery.h"
#include "rydbconnect.h"

#include <QSqlQuery>

namespace {
// The null floor is compared as "?::uuid IS NULL": PostgreSQL cannot tell the type of a bare parameter there.
const QString roomsSql = QStringLiteral(
    "SELECT r.id, r.name, r.sort, r.building_id, r.floor_id, COUNT(DISTINCT k.id) as cnt_key,\n\t"
    "COUNT(DISTINCT k.id) FILTER (WHERE ke.is_in_hand = false) as cnt_key_clear,\n\t"
    "COUNT(DISTINCT j.id) FILTER (WHERE j.event_type_id = 2) as cnt_zayav,\n\t"
    "string_agg(DISTINCT format('%s %s.%s', cj.surname, left(cj.name, 1), COALESCE(left(cj.patromic, "
    "1)||'.', '')), ',') as fio\n FROM skud.rooms r\n"
    "LEFT JOIN skud.key_moving_journal j ON j.zones_id = r.id AND now() BETWEEN j.event_date AND "
    "COALESCE(j.event_date_end, '2050-01-01')\n\tAND j.event_type_id IN (SELECT ke.id FROM "
    "skud.key_journal_event_type ke WHERE ke.is_in_hand = true OR ke.id = 2)\n"
    "LEFT JOIN skud.client cj ON cj.id = j.client_id\nJOIN skud.keys k On k.zones_id = r.id\n"
    "LEFT JOIN skud.key_journal_event_type ke ON ke.id = k.event_type_id\n"
    "JOIN skud.get_client_rooms(?) as f(a) ON f.a = r.id\n"
    "WHERE r.building_id = ? AND (r.floor_id = ? OR (r.floor_id IS NULL AND ?::uuid IS NULL))\n"
    "GROUP BY r.id, r.name, r.sort, r.building_id, r.floor_id\nORDER BY r.sort, r.name\n ");
} // namespace

RoomsModel::RoomsModel(QObject* parent)
    : QAbstractListModel(parent)
{}

// Stores the zone without loading or signalling; rows appear only after a client is set.
RoomsModel::RoomsModel(QUuid zoneId, QObject* parent)
    : QAbstractListModel(parent)
    , zoneId_(zoneId)
{}

int RoomsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RoomsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    return rows_.at(index.row()).value(role);
}

QHash<int, QByteArray> RoomsModel::roleNames() const
{
    // QML delegates find the values by these names, so a renamed one breaks them without a compile
    // error.
    return {{IdRole, "id"},       {NameRole, "name"}, {SortRole, "sort"},       {BuildingRole, "building"},
            {FloorRole, "floor"}, {FioRole, "fio"},   {InZayavRole, "inzayav"}, {BusyRole, "busy"}};
}

// Each setter reloads before it says the value changed, so that a receiver already sees the new rooms.
void RoomsModel::setFloorId(const QUuid& value)
{
    // An equal value neither reloads nor signals; refreshData() is the way to read the same
    // selection again.
    if (floorId_ == value)
        return;
    floorId_ = value;
    fillForm();
    emit floorIdChanged();
}

void RoomsModel::setClientId(const QUuid& value)
{
    if (clientId_ == value)
        return;
    clientId_ = value;
    fillForm();
    emit clientIdChanged();
}

void RoomsModel::setZoneId(const QUuid& value)
{
    if (zoneId_ == value)
        return;
    zoneId_ = value;
    fillForm();
    emit zoneIdChanged();
}

void RoomsModel::refreshData()
{
    fillForm();
}

void RoomsModel::fillForm()
{
    // Each way out below has to close this reset, the early return included. A failed query closes
    // it too and leaves the list empty.
    beginResetModel();
    rows_.clear();
    if (clientId_.isNull()) {
        endResetModel();
        return;
    }
    QSqlQuery query(RyDbConnect::getConnection());
    query.setForwardOnly(true);
    // The zone is matched with the building. The floor is bound twice, once for the equality and
    // once for the null test, since each '?' takes its own value; a null floor arrives as SQL
    // NULL, for which only the null test can hold.
    if (KeySqlQuery::exec(query, roomsSql, {clientId_, zoneId_, floorId_, floorId_}, "error get rooms: ")) {
        while (query.next()) {
            // One open claim is enough for the claim flag. A room is busy when the count of its
            // free keys is 0: two keys with one in hand give 1, so the room is not busy. Rooms
            // without keys do not appear, because the query joins the keys.
            rows_.append({{IdRole, query.value(QStringLiteral("id"))},
                          {NameRole, query.value(QStringLiteral("name"))},
                          {SortRole, query.value(QStringLiteral("sort"))},
                          {BuildingRole, query.value(QStringLiteral("building_id"))},
                          {FloorRole, query.value(QStringLiteral("floor_id"))},
                          {FioRole, query.value(QStringLiteral("fio"))},
                          {InZayavRole, query.value(QStringLiteral("cnt_zayav")).toLongLong() >= 1},
                          {BusyRole, query.value(QStringLiteral("cnt_key_clear")).toLongLong() == 0}});
        }
    }
    endResetModel();
}

/*
 * Keeps a list of chosen rooms in memory for a view and writes one claim row per room when
 * saveKeys() is called. Each room is a hash keyed by the model's own roles, so data() is a plain
 * lookup in it. addRoom() and removeRoom() find rooms by id through indexOf().
 */
#include "addingroomsmodel.h"

#include "keysqlquery.h"
#include "rydbconnect.h"

#include <QSqlQuery>
#include <QStringList>

namespace {
// The placeholders take the room's id first, then the client's; saveKeys() binds them in that
// order.
const QString claimSql =
    QStringLiteral("INSERT INTO skud.key_moving_journal(event_date, zones_id, event_type_id, client_id)\n\t\t"
                   "        VALUES (now(), ?, 2, ?);\n\t\t     ");
}

AddingRoomsModel::AddingRoomsModel(QObject* parent)
    : QAbstractListModel(parent)
{}

int AddingRoomsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rooms_.size());
}

QVariant AddingRoomsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rooms_.size())
        return {};
    return rooms_.at(index.row()).value(role);
}

QHash<int, QByteArray> AddingRoomsModel::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}, {SortRole, "sort"}};
}

int AddingRoomsModel::indexOf(const QUuid& id) const
{
    for (int i = 0; i < rooms_.size(); ++i) {
        if (rooms_.at(i).value(IdRole).toUuid() == id)
            return i;
    }
    return -1;
}

void AddingRoomsModel::addRoom(QUuid id, QString name, qlonglong sort)
{
    beginResetModel();
    // A room already in the list is not added twice and keeps its first name and sort value.
    if (indexOf(id) < 0)
        rooms_.append({{IdRole, id}, {NameRole, name}, {SortRole, sort}});
    endResetModel();
}

void AddingRoomsModel::removeRoom(QUuid id)
{
    beginResetModel();
    const int index = indexOf(id);
    if (index >= 0)
        rooms_.removeAt(index);
    endResetModel();
}

int AddingRoomsModel::keysCount() const
{
    return int(rooms_.size());
}

QString AddingRoomsModel::summaryText() const
{
    QStringList names;
    for (const QHash<int, QVariant>& room : rooms_)
        names.append(room.value(NameRole).toString());
    return names.join(QStringLiteral(", "));
}

void AddingRoomsModel::saveKeys(QVariant clientId)
{
    for (const QHash<int, QVariant>& room : std::as_const(rooms_)) {
        QSqlQuery query(RyDbConnect::getConnection());
        KeySqlQuery::exec(query, claimSql, {room.value(IdRole), clientId}, "error get rooms: ");
    }
    // The list is emptied whatever the inserts returned, so a second call writes nothing until
    // rooms are added again.
    beginResetModel();
    rooms_.clear();
    endResetModel();
}

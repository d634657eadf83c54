/*
 * Gives the base table model what it needs to load and show the checkpoint groups of one service:
 * the address, the roles, the row order and the conversion of a JSON object into row values.
 * Setting the service id schedules a refresh, and refreshUrl() builds the query from that id.
 * Later a notification that concerns this service, or names none, has the rows refreshed in place.
 */
#include "checkpointgroupsapimodel.h"

#include "apimodelvalues.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"

#include <QJsonArray>

namespace {
const QString groupIdKey = QStringLiteral("groupId");
const QString groupNameKey = QStringLiteral("groupName");
const QString listKey = QStringLiteral("checkPointIdList");
// Kept in the row for isLessRow(); it has no role, so views do not see it.
const QString sortKey = QStringLiteral("sortOrder");
} // namespace

CheckPointGroupsApiModel::CheckPointGroupsApiModel(QObject* parent)
    : VaroBaseApiTableModel(parent)
{
    setColumnTitles({tr("Группа проходных")});
    setPageSize(0);
    setFetchMoreEnabled(false);
}

void CheckPointGroupsApiModel::setServiceId(const QUuid& serviceId)
{
    if (varo::setProperty(this, m_serviceId, serviceId, &CheckPointGroupsApiModel::serviceIdChanged))
        scheduleRefresh();
}

QUrl CheckPointGroupsApiModel::refreshUrl() const
{
    // Without a service there is nothing to ask for, and the empty URL says so instead of a query
    // with a null id.
    if (m_serviceId.isNull())
        return QUrl();
    return VaroBaseApiObject::createApiUrl(QStringList{QStringLiteral("check_point_groups")},
                                           {{QStringLiteral("service_id"), m_serviceId}});
}

QHash<int, QByteArray> CheckPointGroupsApiModel::tableColumnsRoleNames() const
{
    return {{GroupIdRole, QByteArrayLiteral("groupId")},
            {GroupNameRole, QByteArrayLiteral("groupName")},
            {CheckPointIdListRole, QByteArrayLiteral("checkPointIdList")}};
}

QString CheckPointGroupsApiModel::dataFieldName(int) const
{
    // The model has a single column, so the column number does not matter.
    return groupNameKey;
}

int CheckPointGroupsApiModel::tableDataRole() const
{
    return GroupNameRole;
}

bool CheckPointGroupsApiModel::isLessRow(const QHash<QString, QVariant>& left,
                                         const QHash<QString, QVariant>& right) const
{
    // A missing order reads as 0, so such groups stand among those of order 0. Equal orders fall
    // back to the name, compared by character code and not by the rules of a language.
    const int leftOrder = left.value(sortKey).toInt();
    const int rightOrder = right.value(sortKey).toInt();
    if (leftOrder != rightOrder)
        return leftOrder < rightOrder;
    return left.value(groupNameKey).toString() < right.value(groupNameKey).toString();
}

QStringList CheckPointGroupsApiModel::notifyList() const
{
    return {QStringLiteral("check_point_groups_changed"), QStringLiteral("check_point_groups_removed")};
}

void CheckPointGroupsApiModel::processNotification(const QString& name, const QJsonObject& data)
{
    if (!notifyList().contains(name))
        return;
    // A message is passed over only when it names a service and neither service_id nor
    // arm_service_id is ours. A missing or malformed service_id gives a null id, and the rows are
    // then refreshed to be sure.
    const QUuid service = ApiModelValues::uuid(data.value(QLatin1String("service_id")).toVariant());
    // A group of another workstation: nothing of this model changes.
    if (!service.isNull() && service != m_serviceId &&
        ApiModelValues::uuid(data.value(QLatin1String("arm_service_id")).toVariant()) != m_serviceId)
        return;
    // Changes and removals are handled alike: the group's own id in the message is not looked at.
    refreshRowsInPlace();
}

QHash<QString, QVariant> CheckPointGroupsApiModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    values.insert(internKey(groupIdKey), object.value(QLatin1String("id")).toString());
    values.insert(internKey(groupNameKey), object.value(QLatin1String("name")).toString());
    values.insert(internKey(sortKey), object.value(QLatin1String("sort_order")).toInt());
    // The ids go to UUIDs and back to text, which drops entries that are no UUID and writes the
    // rest without braces; an absent list becomes an empty one.
    values.insert(internKey(listKey), ApiModelValues::toVariantList(ApiModelValues::uuidList(
                                          object.value(QLatin1String("check_point_id_list")).toVariant())));
    return values;
}

/*
 * Requests people with their whereabouts and turns each received object into four display columns,
 * several extra roles and a hidden sort key. The setters only store and signal; refreshUrl() reads
 * the stored settings when an address is needed. Once rows are loaded, processNotification() finds
 * the person a notification is about and updates that one row through refreshRow() or
 * requestRow(). jsonObjectToVariantHash() builds the sortKey value on which isLessRow() relies to
 * place rows.
 */
#include "clientinzonesapimodel.h"

#include "apimodelvalues.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"

#include <QStringList>

namespace {
const QString idKey = QStringLiteral("clientId");
const QString photoKey = QStringLiteral("photoUrl");
const QString stateKey = QStringLiteral("clientStateType");
const QString fullNameKey = QStringLiteral("fullName");
const QString typeKey = QStringLiteral("clientTypeId");
const QString sortKey = QStringLiteral("sortKey");
// The index is the column number, so the order here must agree with the column titles set in the
// constructor and with the values filled in below.
const QString columnKeys[] = {QStringLiteral("name0"), QStringLiteral("name1"), QStringLiteral("name2"),
                              QStringLiteral("name3")};
const QString path = QStringLiteral("client_in_zones");
} // namespace

ClientInZonesApiModel::ClientInZonesApiModel(QObject* parent)
    : VaroBaseApiTableModel(parent)
{
    setColumnTitles({tr("ФИО"), tr("Категория"), tr("Подразделение, должность"), tr("Где находится")});
    // Reloaded on every letter the guard types: the table keeps its cells rather than building them anew.
    setRefreshInPlace(true);
}

QVariant ClientInZonesApiModel::statisticZoneIdList() const
{
    return ApiModelValues::toVariantList(m_zoneIds);
}

void ClientInZonesApiModel::setStatisticZoneIdList(const QVariant& statisticZoneIdList)
{
    // The value is parsed into ids before it is stored, so the getter returns a list rebuilt from
    // those ids and not the caller's original text or list.
    varo::setProperty(this, m_zoneIds, ApiModelValues::uuidList(statisticZoneIdList),
                      &ClientInZonesApiModel::statisticZoneIdListChanged);
}

void ClientInZonesApiModel::setSurnameFilter(const QString& surnameFilter)
{
    varo::setProperty(this, m_surnameFilter, surnameFilter, &ClientInZonesApiModel::surnameFilterChanged);
}

QVariant ClientInZonesApiModel::clientTypeId() const
{
    return ApiModelValues::toVariantList(m_clientTypeIds);
}

void ClientInZonesApiModel::setClientTypeId(const QVariant& clientTypeId)
{
    varo::setProperty(this, m_clientTypeIds, ApiModelValues::intList(clientTypeId),
                      &ClientInZonesApiModel::clientTypeIdChanged);
}

void ClientInZonesApiModel::setIsLoadOnlyInBuilding(bool isLoadOnlyInBuilding)
{
    varo::setProperty(this, m_isLoadOnlyInBuilding, isLoadOnlyInBuilding,
                      &ClientInZonesApiModel::isLoadOnlyInBuildingChanged);
}

void ClientInZonesApiModel::setIsAutoUpdate(bool isAutoUpdate)
{
    // Notifications that arrive while this is off are dropped by processNotification(), and
    // switching it on does not replay them here.
    varo::setProperty(this, m_isAutoUpdate, isAutoUpdate, &ClientInZonesApiModel::isAutoUpdateChanged);
}

QUrl ClientInZonesApiModel::refreshUrl() const
{
    // Without zones nobody can be inside; listing everyone by type still works.
    if (m_zoneIds.isEmpty() && m_isLoadOnlyInBuilding)
        return QUrl();
    QHash<QString, QVariant> query;
    // When everyone is listed the zone list may be empty, and it is sent all the same.
    query.insert(QStringLiteral("statistic_zone_id_list"), ApiModelValues::toVariantList(m_zoneIds));
    // A filter of spaces only counts as no filter, and surrounding spaces are cut from the request
    // while the property keeps the text as typed.
    if (!m_surnameFilter.trimmed().isEmpty())
        query.insert(QStringLiteral("surname_filter"), m_surnameFilter.trimmed());
    if (!m_clientTypeIds.isEmpty())
        query.insert(QStringLiteral("client_type_id"), ApiModelValues::toVariantList(m_clientTypeIds));
    query.insert(QStringLiteral("is_load_only_in_building"), m_isLoadOnlyInBuilding);
    return VaroBaseApiObject::createApiUrl(QStringList{path}, query);
}

QHash<int, QByteArray> ClientInZonesApiModel::tableColumnsRoleNames() const
{
    return {{NameRole, QByteArrayLiteral("name")},
            {ClientIdRole, QByteArrayLiteral("clientId")},
            {PhotoUrlRole, QByteArrayLiteral("photoUrl")},
            {ClientStateTypeRole, QByteArrayLiteral("clientStateType")},
            {FullNameRole, QByteArrayLiteral("fullName")},
            {ClientTypeIdRole, QByteArrayLiteral("clientTypeId")}};
}

QString ClientInZonesApiModel::dataFieldName(int column) const
{
    // The bound 4 is the length of columnKeys; a new column needs a key, a title and a larger
    // bound together.
    return column >= 0 && column < 4 ? columnKeys[column] : QString();
}

int ClientInZonesApiModel::tableDataRole() const
{
    return NameRole;
}

bool ClientInZonesApiModel::isLessRow(const QHash<QString, QVariant>& left,
                                      const QHash<QString, QVariant>& right) const
{
    // The server's order: surname, name, patronymic, id; texts compared by code point, as the store does.
    return left.value(sortKey).toString() < right.value(sortKey).toString();
}

QStringList ClientInZonesApiModel::notifyList() const
{
    return {QStringLiteral("client_visit_history_changed"), QStringLiteral("client_visit_history_removed"),
            QStringLiteral("client_changed"), QStringLiteral("client_removed")};
}

// Handles a notification only while auto-update is on. One without is_last_row is let through,
// since that test skips only those that carry the field with a false value.
void ClientInZonesApiModel::processNotification(const QString& name, const QJsonObject& data)
{
    if (!m_isAutoUpdate || !notifyList().contains(name))
        return;
    // Only the last row of a passage's visit history matters; the earlier ones are on their way to it.
    if (data.contains(QLatin1String("is_last_row")) && !data.value(QLatin1String("is_last_row")).toBool())
        return;
    // client_id is tried first, as it names the person directly even when the notification is
    // about something else, such as a visit.
    QVariant pkey = jsonValueToPKeyValue(data.value(QLatin1String("client_id")));
    // In client_changed and client_removed the person may be given by id instead. The visit names
    // also begin with "client_", so they are excluded separately: their id must not be taken for a
    // person's.
    if (keyText(pkey).isEmpty() && name.startsWith(QLatin1String("client_")) &&
        !name.startsWith(QLatin1String("client_visit")))
        pkey = jsonValueToPKeyValue(data.value(QLatin1String("id")));
    if (keyText(pkey).isEmpty())
        return;
    // Only the removal of the person hands over an empty row at once. A removed visit history
    // entry takes the other branch, because the person still exists and may merely have a new
    // place.
    if (name == QLatin1String("client_removed"))
        refreshRow(pkey, QJsonObject());
    else
        requestRow(pkey);
}

QHash<QString, QVariant> ClientInZonesApiModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    const QString fullName = ApiModelValues::fullName(object);
    // A missing or non-numeric state becomes 0, which is ClientNotInBuilding and ends in the
    // default branch.
    const int state = object.value(QLatin1String("client_state_type")).toInt();
    QString place;
    const QString zone = object.value(QLatin1String("zone_name")).toString();
    switch (state) {
    case ClientInBuilding:
        // Both arguments go in with one arg() call, so a "%2" inside a zone name is not replaced
        // by the time. Zone "Склад" entered at 08:30 gives "Склад, с 08:30".
        place = tr("%1, с %2")
                    .arg(zone, ApiModelValues::formatDateTime(object.value(QLatin1String("entered_at")),
                                                              QStringLiteral("hh:mm")));
        break;
    case ClientExitRecently:
        place = tr("Вышел в %1")
                    .arg(ApiModelValues::formatDateTime(object.value(QLatin1String("exited_at")),
                                                        QStringLiteral("hh:mm")));
        break;
    case ClientInAnotherBuilding:
        // The building's name is preferred, and the zone name stands in when the server sends
        // none.
        place = object.value(QLatin1String("building_name")).toString();
        if (place.isEmpty())
            place = zone;
        break;
    // Covers ClientNotInBuilding and also numbers outside the enum; the state role still carries
    // the number as received.
    default:
        place = tr("Нет в здании");
        break;
    }
    values.insert(internKey(columnKeys[0]), fullName);
    values.insert(internKey(columnKeys[1]), object.value(QLatin1String("client_type_name")).toString());
    values.insert(internKey(columnKeys[2]), ApiModelValues::staffText(object));
    values.insert(internKey(columnKeys[3]), place);
    values.insert(internKey(idKey), object.value(QLatin1String("id")).toString());
    insertServerUrl(values, photoKey, object.value(QLatin1String("photo")));
    values.insert(internKey(stateKey), state);
    values.insert(internKey(fullNameKey), fullName);
    values.insert(internKey(typeKey), object.value(QLatin1String("client_type_id")).toInt());
    // Fields joined by a character below every letter, so that "Ли" sorts before "Лиса" as in the store.
    const QChar separator(0x1);
    // For "Ли" and "Лиса" the first difference is at the third character, where 0x1 is below "с",
    // so the shorter surname wins before any first name is compared. The id comes last to give
    // namesakes a fixed order.
    values.insert(internKey(sortKey), object.value(QLatin1String("surname")).toString() + separator +
                                          object.value(QLatin1String("name")).toString() + separator +
                                          object.value(QLatin1String("patromic")).toString() + separator +
                                          object.value(QLatin1String("id")).toString());
    return values;
}

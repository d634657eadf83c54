/*
 * Holds the newest events of the chosen checkpoints as rows and composes the texts shown for them.
 * Changing the checkpoints or the limit schedules a reload through refreshUrl(), while
 * processNotification() deals with single events by requesting or removing one row. A single row
 * enters through refreshRow(), which trims the table back to the limit and announces a new event.
 * That trimming relies on isLessRow() putting the oldest events last.
 */
#include "checkpointjournalapimodel.h"

#include "apimodelvalues.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"

#include <QStringList>

namespace {
const QString eventIdKey = QStringLiteral("eventId");
const QString eventTimeKey = QStringLiteral("eventTime");
// The server's own time text, kept beside the converted eventTime for isLessRow() to compare; it
// has no role.
const QString sortTimeKey = QStringLiteral("sortTime");
const QString checkPointIdKey = QStringLiteral("checkPointId");
const QString clientIdKey = QStringLiteral("clientId");
const QString photoUrlKey = QStringLiteral("photoUrl");
const QString photoDetailKey = QStringLiteral("photoDetailText");
const QString footerKey = QStringLiteral("footerDetailText");
const QString shortKey = QStringLiteral("fullShortText");
const QString confirmedKey = QStringLiteral("isConfirmed");
const QString tangibleKey = QStringLiteral("isCanMoveTangible");
const QString temporaryKey = QStringLiteral("isTemporaryCard");
const QString colorKey = QStringLiteral("descColor");
const QString eventTypeKey = QStringLiteral("eventTypeId");
const QString changedName = QStringLiteral("check_point_journal_changed");
const QString removedName = QStringLiteral("check_point_journal_removed");
} // namespace

CheckPointJournalApiModel::CheckPointJournalApiModel(QObject* parent)
    : VaroBaseApiTableModel(parent)
{
    setColumnTitles({tr("Событие")});
    setPageSize(m_limit);
    // The journal is the last `limit` events; older ones are not paged in.
    setFetchMoreEnabled(false);
}

void CheckPointJournalApiModel::setLimit(int limit)
{
    // Zero or a negative limit becomes defaultLimit. The trimming loop in refreshRow() depends on
    // this: with -1 it would find count() above the limit even in an empty table.
    if (!varo::setProperty(this, m_limit, limit > 0 ? limit : defaultLimit,
                           &CheckPointJournalApiModel::limitChanged))
        return;
    // Set before the refresh is scheduled, so that the reload works with the new limit.
    setPageSize(m_limit);
    scheduleRefresh();
}

QVariant CheckPointJournalApiModel::checkPointIdList() const
{
    return ApiModelValues::toVariantList(m_checkPointIds);
}

void CheckPointJournalApiModel::setCheckPointIdList(const QVariant& checkPointIdList)
{
    // The ids are brought to UUIDs first, so an array and a comma-separated text with the same ids
    // in the same order reach setProperty() as equal lists.
    if (varo::setProperty(this, m_checkPointIds, ApiModelValues::uuidList(checkPointIdList),
                          &CheckPointJournalApiModel::checkPointIdListChanged))
        scheduleRefresh();
}

QUrl CheckPointJournalApiModel::refreshUrl() const
{
    // With no checkpoint chosen no address is given, so the journal is never requested without its
    // checkpoint filter.
    if (m_checkPointIds.isEmpty())
        return QUrl();
    return VaroBaseApiObject::createApiUrl(
        QStringList{QStringLiteral("check_point_journal")},
        {{QStringLiteral("check_point_id"), ApiModelValues::toVariantList(m_checkPointIds)}});
}

QHash<int, QByteArray> CheckPointJournalApiModel::tableColumnsRoleNames() const
{
    return {{EventIdRole, QByteArrayLiteral("eventId")},
            {EventTimeRole, QByteArrayLiteral("eventTime")},
            {CheckPointIdRole, QByteArrayLiteral("checkPointId")},
            {ClientIdRole, QByteArrayLiteral("clientId")},
            {PhotoUrlRole, QByteArrayLiteral("photoUrl")},
            {PhotoDetailTextRole, QByteArrayLiteral("photoDetailText")},
            {FooterDetailTextRole, QByteArrayLiteral("footerDetailText")},
            {FullShortTextRole, QByteArrayLiteral("fullShortText")},
            {IsConfirmedRole, QByteArrayLiteral("isConfirmed")},
            {IsCanMoveTangibleRole, QByteArrayLiteral("isCanMoveTangible")},
            {IsTemporaryCardRole, QByteArrayLiteral("isTemporaryCard")},
            {DescColorRole, QByteArrayLiteral("descColor")},
            {EventTypeIdRole, QByteArrayLiteral("eventTypeId")}};
}

QString CheckPointJournalApiModel::dataFieldName(int) const
{
    return shortKey;
}

int CheckPointJournalApiModel::tableDataRole() const
{
    return FullShortTextRole;
}

bool CheckPointJournalApiModel::isLessRow(const QHash<QString, QVariant>& left,
                                          const QHash<QString, QVariant>& right) const
{
    // Newest first, as the server sends them: by event time, then by id, both descending.
    const QString leftTime = left.value(sortTimeKey).toString();
    // The times are compared as text, which follows real time only while the server writes them
    // all in one ISO 8601 layout with one offset. The id settles events of the same moment, so
    // their order does not change from load to load.
    const QString rightTime = right.value(sortTimeKey).toString();
    if (leftTime != rightTime)
        return leftTime > rightTime;
    return left.value(eventIdKey).toString() > right.value(eventIdKey).toString();
}

QStringList CheckPointJournalApiModel::notifyList() const
{
    return {changedName, removedName};
}

void CheckPointJournalApiModel::processNotification(const QString& name, const QJsonObject& data)
{
    // Both the removal and the request below need the event's key, so a message without one is
    // ignored.
    const QVariant pkey = jsonValueToPKeyValue(data.value(QLatin1String("id")));
    if (keyText(pkey).isEmpty())
        return;
    if (name == removedName) {
        // A removal takes the same way as an update, with an empty object in place of the row.
        refreshRow(pkey, QJsonObject());
        return;
    }
    if (name != changedName)
        return;
    // An event of a checkpoint of another column costs no request.
    const QUuid checkPoint = ApiModelValues::uuid(data.value(QLatin1String("check_point_id")).toVariant());
    // An event already in the table is requested even if its checkpoint is not among ours, since
    // the shown row may be out of date. A message without a readable checkpoint is requested too,
    // because it cannot be ruled out.
    if (!checkPoint.isNull() && !m_checkPointIds.contains(checkPoint) && indexOfKey(pkey) < 0)
        return;
    requestRow(pkey);
}

void CheckPointJournalApiModel::refreshRow(const QVariant& pkey, const QJsonObject& row)
{
    // Has to be read before the base call: afterwards an updated row and a new one look the same,
    // and an update must not be announced as a new event.
    const bool wasShown = indexOfKey(pkey) >= 0;
    VaroBaseApiTableModel::refreshRow(pkey, row);
    // Rows go from the end, where the oldest events are: with a limit of 50, a 51st row pushes out
    // the last one.
    while (count() > m_limit)
        removeRowAt(count() - 1);
    // Looked up again after the trimming, which may have moved or removed the row. If the new
    // event was older than all those shown, it has just been cut off, the index is negative and no
    // signal goes out.
    const int at = indexOfKey(pkey);
    if (!wasShown && at >= 0)
        emit newDataInserted(at, at);
}

QHash<QString, QVariant> CheckPointJournalApiModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    const QString eventName = object.value(QLatin1String("event_name")).toString();
    const QString checkPointName = object.value(QLatin1String("check_point_name")).toString();
    // Only the number 2 means the way out; a missing direction, or one that is not a number, takes
    // the default 1 and counts as the way in.
    const bool inward = object.value(QLatin1String("direction")).toInt(1) != 2;
    const QString fullName = ApiModelValues::fullName(object);
    // Has to be a JSON string: toString() gives an empty text for a number, and the event would
    // then not be seen as one of a guest group.
    const QString groupId = object.value(QLatin1String("guest_group_id")).toString();

    QStringList details;
    QString who;
    // A person's name comes before a group: an event with both is shown as the person's. With
    // neither, details stays empty and only the short text says that the visitor is unknown.
    if (!fullName.isEmpty()) {
        details.append(fullName);
        for (const char* field : {"client_type_name", "staff_department_name", "staff_post_name"}) {
            const QString text = object.value(QLatin1String(field)).toString();
            if (!text.isEmpty())
                details.append(text);
        }
        who = ApiModelValues::shortName(object);
    } else if (!groupId.isEmpty()) {
        details.append(tr("Группа гостей"));
        const QString responsible = ApiModelValues::shortName(object, QStringLiteral("responsible_"));
        if (!responsible.isEmpty())
            details.append(tr("Ответственный: %1").arg(responsible));
        // Tells a count not given from a real 0: toInt() would make 0 of a null, while a true 0
        // should be shown as "Прошло: 0".
        if (object.contains(QLatin1String("guest_group_real_count")) &&
            !object.value(QLatin1String("guest_group_real_count")).isNull())
            details.append(
                tr("Прошло: %1").arg(object.value(QLatin1String("guest_group_real_count")).toInt()));
        who = tr("Группа гостей");
    } else {
        who = tr("Неизвестный");
    }

    // Collects the second line of the footer, joined with commas: date and time, checkpoint,
    // direction, card. An event without a checkpoint name or a card number just has fewer parts.
    QStringList place;
    place.append(ApiModelValues::formatDateTime(object.value(QLatin1String("event_time")),
                                                QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    if (!checkPointName.isEmpty())
        place.append(checkPointName);
    place.append(inward ? tr("вход") : tr("выход"));
    const QString cardNumber = object.value(QLatin1String("card_number")).toString();
    if (!cardNumber.isEmpty())
        place.append(tr("карта %1").arg(cardNumber));

    values.insert(internKey(eventIdKey), object.value(QLatin1String("id")).toString());
    values.insert(internKey(sortTimeKey), object.value(QLatin1String("event_time")).toString());
    values.insert(internKey(eventTimeKey),
                  ApiModelValues::dateTime(object.value(QLatin1String("event_time"))));
    values.insert(internKey(checkPointIdKey), object.value(QLatin1String("check_point_id")).toString());
    values.insert(internKey(clientIdKey), object.value(QLatin1String("client_id")).toString());
    insertServerUrl(values, photoUrlKey, object.value(QLatin1String("photo")));
    values.insert(internKey(photoDetailKey), details.join(QLatin1Char('\n')));
    values.insert(internKey(footerKey), eventName + QLatin1Char('\n') + place.join(QStringLiteral(", ")));
    // One line for the table, such as "10:15:00 Иванов П.И. — " followed by the event name; the
    // time is local, as in the footer.
    values.insert(internKey(shortKey),
                  ApiModelValues::formatDateTime(object.value(QLatin1String("event_time")),
                                                 QStringLiteral("hh:mm:ss")) +
                      QLatin1Char(' ') + who + QStringLiteral(" — ") + eventName);
    // Only a JSON true sets these three flags: a missing field, a null or the number 1 reads as
    // false.
    values.insert(internKey(confirmedKey), object.value(QLatin1String("is_confirmed")).toBool());
    values.insert(internKey(tangibleKey), object.value(QLatin1String("is_can_move_tangible")).toBool());
    values.insert(internKey(temporaryKey), object.value(QLatin1String("is_temporary_card")).toBool());
    const QString color = object.value(QLatin1String("desc_color")).toString();
    // White stands in when the server gives no colour, so the role never holds an empty text.
    values.insert(internKey(colorKey), color.isEmpty() ? QStringLiteral("#ffffff") : color);
    values.insert(internKey(eventTypeKey), object.value(QLatin1String("check_point_event_type_id")).toInt());
    return values;
}

/*
 * Shows guest groups as six text columns plus row roles, and keeps them current from
 * notifications. The base class loads the pages and hands each record to
 * jsonObjectToVariantHash(), which words the counts and the state by the group's last checkpoint
 * event. Notifications come to processNotification(), which either removes the group's row or asks
 * the server for that one group again.
 */
#include "guestgroupmodel.h"

#include "apimodelvalues.h"

namespace {
const QString groupIdKey = QStringLiteral("groupId");
const QString stateKey = QStringLiteral("groupStateId");
const QString responsiblePhotoKey = QStringLiteral("responsiblePhotoUrl");
const QString countKey = QStringLiteral("guestCount");
const QString realCountKey = QStringLiteral("realCount");
const QString changedName = QStringLiteral("guest_groups_changed");
const QString removedName = QStringLiteral("guest_groups_removed");
const QString journalName = QStringLiteral("check_point_journal_changed");
} // namespace

GuestGroupModel::GuestGroupModel(QObject* parent)
    : GuestListApiModel(QStringLiteral("guest_groups"), GuestGroupDataRole, parent)
{
    setColumnTitles(
        {tr("Ответственный"), tr("Количество"), tr("Цель визита"), tr("Вход"), tr("Выход"), tr("Состояние")});
}

QHash<int, QByteArray> GuestGroupModel::tableColumnsRoleNames() const
{
    // Apart from guestGroupData, which is answered by column, these names are also the keys under
    // which the row's values are stored, so a name and its key must be spelled alike.
    return {{GuestGroupDataRole, QByteArrayLiteral("guestGroupData")},
            {GroupIdRole, QByteArrayLiteral("groupId")},
            {GroupStateIdRole, QByteArrayLiteral("groupStateId")},
            {ResponsiblePhotoUrlRole, QByteArrayLiteral("responsiblePhotoUrl")},
            {GuestCountRole, QByteArrayLiteral("guestCount")},
            {RealCountRole, QByteArrayLiteral("realCount")}};
}

QStringList GuestGroupModel::notifyList() const
{
    return {changedName, removedName, journalName};
}

void GuestGroupModel::processNotification(const QString& name, const QJsonObject& data)
{
    // The group is named by guest_group_id here, not by the entry's own id; an entry without a
    // group changes nothing.
    if (name == journalName) {
        // A member's passage changes the group's counts and, at its end, its state.
        const QVariant group = jsonValueToPKeyValue(data.value(QLatin1String("guest_group_id")));
        if (!keyText(group).isEmpty())
            requestRow(group);
        return;
    }
    if (name != changedName && name != removedName)
        return;
    QVariant pkey = jsonValueToPKeyValue(data.value(QLatin1String("id")));
    // The group's id may come under either name, and "id" is tried first.
    if (keyText(pkey).isEmpty())
        pkey = jsonValueToPKeyValue(data.value(QLatin1String("guest_group_id")));
    if (keyText(pkey).isEmpty())
        return;
    // An empty record tells refreshRow() to take the row out, without asking the server.
    if (name == removedName)
        refreshRow(pkey, QJsonObject());
    else
        requestRow(pkey);
}

QHash<QString, QVariant> GuestGroupModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    // A field that is missing or not a number reads as 0, so a group without an event falls to the
    // default case below.
    const int state = object.value(QLatin1String("check_point_event_type_id")).toInt();
    const int guestCount = object.value(QLatin1String("guest_count")).toInt();
    const int realCount = object.value(QLatin1String("real_count")).toInt();
    const int realExitCount = object.value(QLatin1String("real_exit_count")).toInt();
    QString stateText;
    switch (state) {
    case 17:
        // With 3 of 5 guests entered this reads "Входит: 3 из 5".
        stateText = tr("Входит: %1 из %2").arg(realCount).arg(guestCount);
        break;
    case 18:
        // The exit is measured against those who entered, not those invited: 1 out of 4 entered,
        // even if 5 were expected.
        stateText = tr("Выходит: %1 из %2").arg(realExitCount).arg(realCount);
        break;
    case 19:
        stateText = tr("В здании");
        break;
    case 20:
        stateText = tr("Вышла");
        break;
    default:
        stateText = tr("Ожидает входа");
        break;
    }
    QString count = tr("%1 чел.").arg(guestCount);
    if (state != 0)
        count += QLatin1Char('\n') + tr("вошло %1").arg(realCount);
    // In state 18 with 5 guests, 4 entered and 1 gone, the cell has three lines: 5, 4 and 1.
    if (state == 18 || state == 20)
        count += QLatin1Char('\n') + tr("вышло %1").arg(realExitCount);
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    setCell(values, 0, responsibleText(object));
    setCell(values, 1, count);
    setCell(values, 2, object.value(QLatin1String("visit_purpose_name")).toString());
    setCell(values, 3,
            ApiModelValues::formatDateTime(object.value(QLatin1String("enter_event_time")), format));
    setCell(values, 4,
            ApiModelValues::formatDateTime(object.value(QLatin1String("exit_event_time")), format));
    setCell(values, 5, stateText);
    const QString id = object.value(QLatin1String("id")).toString();
    values.insert(internKey(groupIdKey), id);
    values.insert(internKey(stateKey), state);
    insertServerUrl(values, responsiblePhotoKey, object.value(QLatin1String("responsible_photo")));
    values.insert(internKey(countKey), guestCount);
    values.insert(internKey(realCountKey), realCount);
    // The creation time is kept as sent, because isLessRow() compares the texts, not the formatted
    // cells.
    setSortKey(values, object.value(QLatin1String("group_created")).toString(), id);
    return values;
}

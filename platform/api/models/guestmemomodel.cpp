#include "guestmemomodel.h"

#include "apimodelvalues.h"
#include "varobaseapiobject.h"

#include <QStringList>

namespace {
const QString memoIdKey = QStringLiteral("memoId");
const QString photoKey = QStringLiteral("photoUrl");
const QString responsiblePhotoKey = QStringLiteral("resposiblePhotoUrl");
const QString stateKey = QStringLiteral("guestMemoStateId");
const QString clientKey = QStringLiteral("memoClientId");
const QString sortKey = QStringLiteral("sortKey");
const QString columnKeys[] = {QStringLiteral("cell0"), QStringLiteral("cell1"), QStringLiteral("cell2"),
                              QStringLiteral("cell3"), QStringLiteral("cell4"), QStringLiteral("cell5")};
const QString path = QStringLiteral("guest_memos");
} // namespace

GuestMemoModel::GuestMemoModel(QObject* parent)
    : VaroBaseApiTableModel(parent)
{
    setColumnTitles(
        {tr("Посетитель"), tr("Цель визита"), tr("Вход"), tr("Выход"), tr("Ответственный"), tr("Состояние")});
    // The guests page searches the whole list as the guard types.
    setLoadAllPages(true);
    setSearchTextEnabled(true);
}

void GuestMemoModel::setCurrentZoneId(const QUuid& currentZoneId)
{
    if (m_currentZoneId == currentZoneId)
        return;
    m_currentZoneId = currentZoneId;
    emit currentZoneIdChanged();
}

QUrl GuestMemoModel::refreshUrl() const
{
    if (m_currentZoneId.isNull())
        return QUrl();
    return VaroBaseApiObject::createApiUrl(QStringList{path}, {{QStringLiteral("zone_id"), m_currentZoneId}});
}

QUrl GuestMemoModel::refreshByIdUrl(const QVariant& pkey) const
{
    if (m_currentZoneId.isNull())
        return QUrl();
    return VaroBaseApiObject::createApiUrl(QStringList{path}, {{QStringLiteral("zone_id"), m_currentZoneId},
                                                               {QStringLiteral("id"), keyText(pkey)}});
}

QHash<int, QByteArray> GuestMemoModel::tableColumnsRoleNames() const
{
    return {{GuestTableDataRole, QByteArrayLiteral("guestTableData")},
            {MemoIdRole, QByteArrayLiteral("memoId")},
            {PhotoUrlRole, QByteArrayLiteral("photoUrl")},
            {ResposiblePhotoUrlRole, QByteArrayLiteral("resposiblePhotoUrl")},
            {GuestMemoStateIdRole, QByteArrayLiteral("guestMemoStateId")},
            {MemoClientIdRole, QByteArrayLiteral("memoClientId")}};
}

QString GuestMemoModel::dataFieldName(int column) const
{
    return column >= 0 && column < 6 ? columnKeys[column] : QString();
}

int GuestMemoModel::tableDataRole() const
{
    return GuestTableDataRole;
}

bool GuestMemoModel::isLessRow(const QHash<QString, QVariant>& left,
                               const QHash<QString, QVariant>& right) const
{
    // The server's order: the latest visit date first, then the memo id.
    const QStringList leftKey = left.value(sortKey).toStringList();
    const QStringList rightKey = right.value(sortKey).toStringList();
    if (leftKey.value(0) != rightKey.value(0))
        return leftKey.value(0) > rightKey.value(0);
    return leftKey.value(1) < rightKey.value(1);
}

QStringList GuestMemoModel::notifyList() const
{
    return {QStringLiteral("guest_memo_changed"), QStringLiteral("guest_memo_removed")};
}

QHash<QString, QVariant> GuestMemoModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    QString visitor = ApiModelValues::fullName(object);
    const QString number = object.value(QLatin1String("note_num")).toString();
    if (!number.isEmpty())
        visitor += QLatin1Char('\n') + tr("Заявка %1").arg(number);
    QString responsible = ApiModelValues::fullName(object, QStringLiteral("responsible_"));
    const QString department = object.value(QLatin1String("responsible_department_name")).toString();
    if (!department.isEmpty())
        responsible += QLatin1Char('\n') + department;
    values.insert(internKey(columnKeys[0]), visitor);
    values.insert(internKey(columnKeys[1]), object.value(QLatin1String("visit_purpose_name")).toString());
    values.insert(internKey(columnKeys[2]),
                  ApiModelValues::formatDate(object.value(QLatin1String("date_from"))));
    values.insert(internKey(columnKeys[3]),
                  ApiModelValues::formatDate(object.value(QLatin1String("date_to"))));
    values.insert(internKey(columnKeys[4]), responsible);
    values.insert(internKey(columnKeys[5]), object.value(QLatin1String("guest_memo_state_name")).toString());
    values.insert(internKey(memoIdKey), object.value(QLatin1String("id")).toString());
    insertServerUrl(values, photoKey, object.value(QLatin1String("photo")));
    insertServerUrl(values, responsiblePhotoKey, object.value(QLatin1String("responsible_photo")));
    values.insert(internKey(stateKey), object.value(QLatin1String("guest_memo_state_id")).toInt());
    values.insert(internKey(clientKey), object.value(QLatin1String("memo_client_id")).toString());
    values.insert(internKey(sortKey), QStringList{object.value(QLatin1String("date_from")).toString(),
                                                  object.value(QLatin1String("id")).toString()});
    return values;
}

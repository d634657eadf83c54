#include "guesttemporarycardmodel.h"

#include "apimodelvalues.h"
#include "varobaseapiobject.h"

#include <QStringList>

namespace {
const QString cardIdKey = QStringLiteral("cardId");
const QString modelIdKey = QStringLiteral("modelId");
const QString photoKey = QStringLiteral("photoUrl");
const QString responsiblePhotoKey = QStringLiteral("resposiblePhotoUrl");
const QString activeKey = QStringLiteral("isCardActive");
const QString clientKey = QStringLiteral("clientId");
const QString numberKey = QStringLiteral("cardNumber");
const QString sortKey = QStringLiteral("sortKey");
const QString columnKeys[] = {QStringLiteral("cell0"), QStringLiteral("cell1"), QStringLiteral("cell2"),
                              QStringLiteral("cell3"), QStringLiteral("cell4"), QStringLiteral("cell5")};
const QString path = QStringLiteral("guest_temporary_cards");
} // namespace

GuestTemporaryCardModel::GuestTemporaryCardModel(QObject* parent)
    : VaroBaseApiTableModel(parent)
{
    setColumnTitles(
        {tr("Посетитель"), tr("Цель визита"), tr("Вход"), tr("Выход"), tr("Ответственный"), tr("Состояние")});
    // The guests page searches the whole list as the guard types.
    setLoadAllPages(true);
    setSearchTextEnabled(true);
}

void GuestTemporaryCardModel::setCurrentZoneId(const QUuid& currentZoneId)
{
    if (m_currentZoneId == currentZoneId)
        return;
    m_currentZoneId = currentZoneId;
    emit currentZoneIdChanged();
}

QUrl GuestTemporaryCardModel::refreshUrl() const
{
    if (m_currentZoneId.isNull())
        return QUrl();
    return VaroBaseApiObject::createApiUrl(QStringList{path}, {{QStringLiteral("zone_id"), m_currentZoneId}});
}

QUrl GuestTemporaryCardModel::refreshByIdUrl(const QVariant& pkey) const
{
    if (m_currentZoneId.isNull())
        return QUrl();
    return VaroBaseApiObject::createApiUrl(QStringList{path}, {{QStringLiteral("zone_id"), m_currentZoneId},
                                                               {QStringLiteral("id"), keyText(pkey)}});
}

QHash<int, QByteArray> GuestTemporaryCardModel::tableColumnsRoleNames() const
{
    return {{CardDataRole, QByteArrayLiteral("cardData")},
            {CardIdRole, QByteArrayLiteral("cardId")},
            {ModelIdRole, QByteArrayLiteral("modelId")},
            {PhotoUrlRole, QByteArrayLiteral("photoUrl")},
            {ResposiblePhotoUrlRole, QByteArrayLiteral("resposiblePhotoUrl")},
            {IsCardActiveRole, QByteArrayLiteral("isCardActive")},
            {ClientIdRole, QByteArrayLiteral("clientId")},
            {CardNumberRole, QByteArrayLiteral("cardNumber")}};
}

QString GuestTemporaryCardModel::dataFieldName(int column) const
{
    return column >= 0 && column < 6 ? columnKeys[column] : QString();
}

int GuestTemporaryCardModel::tableDataRole() const
{
    return CardDataRole;
}

bool GuestTemporaryCardModel::isLessRow(const QHash<QString, QVariant>& left,
                                        const QHash<QString, QVariant>& right) const
{
    // The server's order: the latest issue first, then the record id.
    const QStringList leftKey = left.value(sortKey).toStringList();
    const QStringList rightKey = right.value(sortKey).toStringList();
    if (leftKey.value(0) != rightKey.value(0))
        return leftKey.value(0) > rightKey.value(0);
    return leftKey.value(1) < rightKey.value(1);
}

QStringList GuestTemporaryCardModel::notifyList() const
{
    return {QStringLiteral("guest_temporary_card_changed"), QStringLiteral("guest_temporary_card_removed")};
}

QHash<QString, QVariant> GuestTemporaryCardModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    const bool active = object.value(QLatin1String("is_active")).toBool();
    QString visitor = ApiModelValues::fullName(object);
    const QString cardName = object.value(QLatin1String("card_name")).toString();
    const QString cardNumber = object.value(QLatin1String("card_number")).toString();
    if (!cardName.isEmpty())
        visitor += QLatin1Char('\n') + cardName;
    else if (!cardNumber.isEmpty())
        visitor += QLatin1Char('\n') + tr("Пропуск %1").arg(cardNumber);
    QString responsible = ApiModelValues::fullName(object, QStringLiteral("responsible_"));
    const QString department = object.value(QLatin1String("responsible_department_name")).toString();
    if (!department.isEmpty())
        responsible += QLatin1Char('\n') + department;
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    values.insert(internKey(columnKeys[0]), visitor);
    values.insert(internKey(columnKeys[1]), object.value(QLatin1String("visit_purpose_name")).toString());
    values.insert(internKey(columnKeys[2]),
                  ApiModelValues::formatDateTime(object.value(QLatin1String("issued_at")), format));
    values.insert(internKey(columnKeys[3]),
                  ApiModelValues::formatDateTime(object.value(QLatin1String("returned_at")), format));
    values.insert(internKey(columnKeys[4]), responsible);
    values.insert(internKey(columnKeys[5]), active ? tr("Пропуск у посетителя") : tr("Пропуск сдан"));
    const QString id = object.value(QLatin1String("id")).toString();
    values.insert(internKey(cardIdKey), id);
    values.insert(internKey(modelIdKey), id);
    insertServerUrl(values, photoKey, object.value(QLatin1String("photo")));
    insertServerUrl(values, responsiblePhotoKey, object.value(QLatin1String("responsible_photo")));
    values.insert(internKey(activeKey), active);
    values.insert(internKey(clientKey), object.value(QLatin1String("client_id")).toString());
    values.insert(internKey(numberKey), cardNumber);
    values.insert(internKey(sortKey), QStringList{object.value(QLatin1String("issued_at")).toString(), id});
    return values;
}

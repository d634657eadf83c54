/*
 * Turns the issue records of temporary passes into six text cells and a set of row roles. The base
 * classes load the list page by page, pass each record to jsonObjectToVariantHash() and order the
 * rows by the time of issue. A pass handed back stays as a row with another state text until a
 * removal notification or a later answer takes it out.
 */
#include "guesttemporarycardmodel.h"

#include "apimodelvalues.h"

namespace {
const QString cardIdKey = QStringLiteral("cardId");
const QString modelIdKey = QStringLiteral("modelId");
const QString photoKey = QStringLiteral("photoUrl");
const QString responsiblePhotoKey = QStringLiteral("resposiblePhotoUrl");
const QString activeKey = QStringLiteral("isCardActive");
const QString clientKey = QStringLiteral("clientId");
const QString numberKey = QStringLiteral("cardNumber");
} // namespace

GuestTemporaryCardModel::GuestTemporaryCardModel(QObject* parent)
    : GuestListApiModel(QStringLiteral("guest_temporary_cards"), CardDataRole, parent)
{
    setColumnTitles(
        {tr("Посетитель"), tr("Цель визита"), tr("Вход"), tr("Выход"), tr("Ответственный"), tr("Состояние")});
}

QHash<int, QByteArray> GuestTemporaryCardModel::tableColumnsRoleNames() const
{
    // Except for cardData, which is answered by column, a role is looked up by its name, so these
    // names must match the value keys above.
    return {{CardDataRole, QByteArrayLiteral("cardData")},
            {CardIdRole, QByteArrayLiteral("cardId")},
            {ModelIdRole, QByteArrayLiteral("modelId")},
            {PhotoUrlRole, QByteArrayLiteral("photoUrl")},
            {ResposiblePhotoUrlRole, QByteArrayLiteral("resposiblePhotoUrl")},
            {IsCardActiveRole, QByteArrayLiteral("isCardActive")},
            {ClientIdRole, QByteArrayLiteral("clientId")},
            {CardNumberRole, QByteArrayLiteral("cardNumber")}};
}

QStringList GuestTemporaryCardModel::notifyList() const
{
    // Of these two, only the name ending in "_removed" takes a row out directly; the other leads
    // to a new request for that record.
    return {QStringLiteral("guest_temporary_card_changed"), QStringLiteral("guest_temporary_card_removed")};
}

QHash<QString, QVariant> GuestTemporaryCardModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    // A missing is_active reads as false, which shows the pass as handed back.
    const bool active = object.value(QLatin1String("is_active")).toBool();
    QString visitor = ApiModelValues::fullName(object);
    const QString cardName = object.value(QLatin1String("card_name")).toString();
    const QString cardNumber = object.value(QLatin1String("card_number")).toString();
    // The card's name wins over its number: with no name and the number 42 the second line is
    // "Пропуск 42", and with neither there is no second line.
    if (!cardName.isEmpty())
        visitor += QLatin1Char('\n') + cardName;
    else if (!cardNumber.isEmpty())
        visitor += QLatin1Char('\n') + tr("Пропуск %1").arg(cardNumber);
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    setCell(values, 0, visitor);
    setCell(values, 1, object.value(QLatin1String("visit_purpose_name")).toString());
    setCell(values, 2, ApiModelValues::formatDateTime(object.value(QLatin1String("issued_at")), format));
    setCell(values, 3, ApiModelValues::formatDateTime(object.value(QLatin1String("returned_at")), format));
    setCell(values, 4, responsibleText(object));
    setCell(values, 5, active ? tr("Пропуск у посетителя") : tr("Пропуск сдан"));
    const QString id = object.value(QLatin1String("id")).toString();
    // Both roles carry the id of the issue record, not the number printed for the visitor.
    values.insert(internKey(cardIdKey), id);
    values.insert(internKey(modelIdKey), id);
    insertServerUrl(values, photoKey, object.value(QLatin1String("photo")));
    insertServerUrl(values, responsiblePhotoKey, object.value(QLatin1String("responsible_photo")));
    values.insert(internKey(activeKey), active);
    values.insert(internKey(clientKey), object.value(QLatin1String("client_id")).toString());
    // Stored even when the visitor's cell shows the card's name instead.
    values.insert(internKey(numberKey), cardNumber);
    // The return of a pass does not move its row, since the order rests on the time of issue.
    setSortKey(values, object.value(QLatin1String("issued_at")).toString(), id);
    return values;
}

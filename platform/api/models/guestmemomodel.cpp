/*
 * Turns pass requests from the server into six text cells and a set of row roles. Loading, paging
 * and ordering come from the base classes, which call jsonObjectToVariantHash() for each record
 * received. Notifications are left to the base handling, which tells a removal from a change by
 * the name's ending.
 */
#include "guestmemomodel.h"

#include "apimodelvalues.h"

namespace {
const QString memoIdKey = QStringLiteral("memoId");
const QString photoKey = QStringLiteral("photoUrl");
const QString responsiblePhotoKey = QStringLiteral("resposiblePhotoUrl");
const QString stateKey = QStringLiteral("guestMemoStateId");
const QString clientKey = QStringLiteral("memoClientId");
} // namespace

GuestMemoModel::GuestMemoModel(QObject* parent)
    : GuestListApiModel(QStringLiteral("guest_memos"), GuestTableDataRole, parent)
{
    setColumnTitles(
        {tr("Посетитель"), tr("Цель визита"), tr("Вход"), tr("Выход"), tr("Ответственный"), tr("Состояние")});
}

QHash<int, QByteArray> GuestMemoModel::tableColumnsRoleNames() const
{
    // The role names repeat the value keys above letter for letter, because the base class looks a
    // role's value up by its name.
    return {{GuestTableDataRole, QByteArrayLiteral("guestTableData")},
            {MemoIdRole, QByteArrayLiteral("memoId")},
            {PhotoUrlRole, QByteArrayLiteral("photoUrl")},
            {ResposiblePhotoUrlRole, QByteArrayLiteral("resposiblePhotoUrl")},
            {GuestMemoStateIdRole, QByteArrayLiteral("guestMemoStateId")},
            {MemoClientIdRole, QByteArrayLiteral("memoClientId")}};
}

QStringList GuestMemoModel::notifyList() const
{
    // The ending "_removed" makes the base class drop the row; the other name makes it read the
    // memo again.
    return {QStringLiteral("guest_memo_changed"), QStringLiteral("guest_memo_removed")};
}

QHash<QString, QVariant> GuestMemoModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    QString visitor = ApiModelValues::fullName(object);
    const QString number = object.value(QLatin1String("note_num")).toString();
    // The request number takes a second line of the visitor's cell, and only when there is one.
    if (!number.isEmpty())
        visitor += QLatin1Char('\n') + tr("Заявка %1").arg(number);
    setCell(values, 0, visitor);
    setCell(values, 1, object.value(QLatin1String("visit_purpose_name")).toString());
    setCell(values, 2, ApiModelValues::formatDate(object.value(QLatin1String("date_from"))));
    setCell(values, 3, ApiModelValues::formatDate(object.value(QLatin1String("date_to"))));
    setCell(values, 4, responsibleText(object));
    setCell(values, 5, object.value(QLatin1String("guest_memo_state_name")).toString());
    const QString id = object.value(QLatin1String("id")).toString();
    values.insert(internKey(memoIdKey), id);
    // A photo path that gives no usable URL leaves its key out, and the role then answers nothing.
    insertServerUrl(values, photoKey, object.value(QLatin1String("photo")));
    insertServerUrl(values, responsiblePhotoKey, object.value(QLatin1String("responsible_photo")));
    values.insert(internKey(stateKey), object.value(QLatin1String("guest_memo_state_id")).toInt());
    values.insert(internKey(clientKey), object.value(QLatin1String("memo_client_id")).toString());
    // Sorted by the start of the visit as sent, not by the formatted cell; memos with the same
    // start are ordered by id.
    setSortKey(values, object.value(QLatin1String("date_from")).toString(), id);
    return values;
}

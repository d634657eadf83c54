/*
 * Loads the whole list of first letters in one request and keeps it sorted by letter.
 * jsonObjectToVariantHash() turns each received object into a letter and two lists of type ids,
 * which the roles expose. A notification named in notifyList() leads to refreshRowsInPlace(),
 * whatever data it carries.
 */
#include "clientfirstletterapimodel.h"

#include "apimodelvalues.h"
#include "varobaseapiobject.h"

namespace {
const QString letterKey = QStringLiteral("firstLetter");
const QString typesKey = QStringLiteral("clientTypeIdList");
const QString actualTypesKey = QStringLiteral("actualClientTypeIdList");
} // namespace

ClientFirstLetterApiModel::ClientFirstLetterApiModel(QObject* parent)
    : VaroBaseApiTableModel(parent)
{
    setColumnTitles({tr("Буква")});
    // The key is the field name in the server's JSON, not the role name firstLetter under which
    // the row stores the same letter.
    setPrimaryKeyField(QStringLiteral("first_letter"));
    // Page size 0 goes together with switching off further fetching: the list is treated as one
    // piece and not read in pages.
    setPageSize(0);
    setFetchMoreEnabled(false);
}

QUrl ClientFirstLetterApiModel::refreshUrl() const
{
    return VaroBaseApiObject::createApiUrl(QStringList{QStringLiteral("client_first_letters")}, {});
}

QHash<int, QByteArray> ClientFirstLetterApiModel::tableColumnsRoleNames() const
{
    return {{FirstLetterRole, QByteArrayLiteral("firstLetter")},
            {ClientTypeIdListRole, QByteArrayLiteral("clientTypeIdList")},
            {ActualClientTypeIdListRole, QByteArrayLiteral("actualClientTypeIdList")}};
}

QString ClientFirstLetterApiModel::dataFieldName(int) const
{
    // There is a single column, so the column number is not looked at.
    return letterKey;
}

int ClientFirstLetterApiModel::tableDataRole() const
{
    return FirstLetterRole;
}

bool ClientFirstLetterApiModel::isLessRow(const QHash<QString, QVariant>& left,
                                          const QHash<QString, QVariant>& right) const
{
    // QString's operator compares UTF-16 code units and ignores the locale: "Б" (U+0411) comes
    // before "В" (U+0412).
    return left.value(letterKey).toString() < right.value(letterKey).toString();
}

QStringList ClientFirstLetterApiModel::notifyList() const
{
    return {QStringLiteral("client_changed"), QStringLiteral("client_removed")};
}

void ClientFirstLetterApiModel::processNotification(const QString& name, const QJsonObject&)
{
    // A person's change does not say which letters it touches; the list is short, so it is asked for whole.
    if (notifyList().contains(name))
        refreshRowsInPlace();
}

QHash<QString, QVariant> ClientFirstLetterApiModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    RowValues values;
    values.insert(internKey(letterKey), object.value(QLatin1String("first_letter")).toString());
    // The ids pass through intList() and back to a variant list, so the role holds numbers in the
    // form that ClientFirstLetterFilteredModel reads again with intList().
    values.insert(internKey(typesKey), ApiModelValues::toVariantList(ApiModelValues::intList(
                                           object.value(QLatin1String("client_type_id_list")).toVariant())));
    values.insert(internKey(actualTypesKey),
                  ApiModelValues::toVariantList(ApiModelValues::intList(
                      object.value(QLatin1String("actual_client_type_id_list")).toVariant())));
    return values;
}

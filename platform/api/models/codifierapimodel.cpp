/*
 * Fills choice boxes from a reference list on the server, optionally narrowed to certain field
 * values. refreshUrl() builds the request from the entity name and the filter settings,
 * recordValues() turns a record of the answer into a row, and indexOfCodifierId() finds that row
 * again by its id. Ids are brought to one form on the way in and out, so that an id given with
 * braces meets the same id stored without them.
 */
#include "codifierapimodel.h"

#include "propertysetter.h"
#include "varobaseapiobject.h"

namespace {
const QString nameKey = QStringLiteral("codifierName");
const QString idKey = QStringLiteral("codifierId");
const QString iconKey = QStringLiteral("iconUrl");

// An id as the server writes it: UUIDs without braces, numbers as numbers.
QVariant normalizedId(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QUuid)
        return value.toUuid().toString(QUuid::WithoutBraces);
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        const QUuid id = QUuid::fromString(text);
        return id.isNull() ? QVariant(text) : QVariant(id.toString(QUuid::WithoutBraces));
    }
    // A whole number held as a double becomes an integer, 17.0 turning into 17, while 1.5 stays as
    // it is.
    if (value.metaType().id() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            return qint64(number);
    }
    return value;
}
} // namespace

CodifierApiModel::CodifierApiModel(QObject* parent)
    : VaroBaseCodifierModel(nameKey, CodifierNameRole, idKey, parent)
{
    setColumnTitles({tr("Наименование")});
}

void CodifierApiModel::setUuidFilterValueList(const QList<QUuid>& uuidFilterValueList)
{
    // Raised before the comparison, so that an empty list counts as set even though it equals the
    // initial one.
    m_isUuidFilterSet = true;
    if (varo::setProperty(this, m_uuidFilterValueList, uuidFilterValueList,
                          &CodifierApiModel::uuidFilterValueListChanged))
        reloadIfLoaded();
}

int CodifierApiModel::indexOfCodifierId(const QVariant& id) const
{
    const QVariant wanted = normalizedId(id);
    // The empty row is passed over, so that a search for an empty id does not answer row 0.
    const int first = hasEmptyRow() ? 1 : 0;
    for (int row = first; row < count(); ++row) {
        const QVariant value = rowValue(row, idKey);
        // Comparing the texts as well lets the text "5" find a row whose id is the number 5.
        if (value == wanted || value.toString() == wanted.toString())
            return row;
    }
    return -1;
}

QUrl CodifierApiModel::refreshUrl() const
{
    if (entityName().isEmpty())
        return QUrl();
    QHash<QString, QVariant> query;
    const QVariant filter = filterValue();
    if (!filterField().isEmpty()) {
        QVariantList values;
        if (filter.isValid() && !filter.isNull() && !filter.toString().isEmpty()) {
            const QVariant value = normalizedId(filter);
            // A null UUID filters nothing: it is what an unset id property holds.
            if (value.toString() != QUuid().toString(QUuid::WithoutBraces))
                values.append(value);
        }
        for (const QUuid& id : m_uuidFilterValueList)
            values.append(id.toString(QUuid::WithoutBraces));
        // An allowed list that is set and empty allows nothing (a workstation without checkpoints to open).
        if (values.isEmpty() && m_isUuidFilterSet)
            return QUrl();
        if (!values.isEmpty()) {
            query.insert(QStringLiteral("filter_field"), filterField());
            // One value goes out alone, several go as a list: a filterValue A with the list B, C
            // asks for A, B and C.
            query.insert(QStringLiteral("filter_value"),
                         values.size() == 1 ? values.first() : QVariant(values));
        }
    }
    return VaroBaseApiObject::createApiUrl(QStringList{QStringLiteral("codifier"), entityName()}, query);
}

QHash<int, QByteArray> CodifierApiModel::tableColumnsRoleNames() const
{
    return {{CodifierNameRole, QByteArrayLiteral("codifierName")},
            {CodifierIdRole, QByteArrayLiteral("codifierId")},
            {IconUrlRole, QByteArrayLiteral("iconUrl")}};
}

VaroBaseApiTableModel::RowValues CodifierApiModel::recordValues(const QJsonObject& record) const
{
    RowValues values;
    values.insert(internKey(nameKey), record.value(QLatin1String("name")).toString());
    // Kept in the form that indexOfCodifierId() searches for.
    values.insert(internKey(idKey), normalizedId(record.value(QLatin1String("id")).toVariant()));
    insertServerUrl(values, iconKey, record.value(QLatin1String("icon_url")));
    return values;
}

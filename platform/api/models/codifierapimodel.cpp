#include "codifierapimodel.h"

#include "varobaseapiobject.h"

namespace {
const QString nameKey = QStringLiteral("codifierName");
const QString idKey = QStringLiteral("codifierId");
const QString iconKey = QStringLiteral("iconUrl");
const QString emptyRowKey = QStringLiteral("isEmptyRow");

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
    if (value.metaType().id() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            return qint64(number);
    }
    return value;
}
} // namespace

CodifierApiModel::CodifierApiModel(QObject* parent)
    : VaroBaseApiTableModel(parent)
{
    setColumnTitles({tr("Наименование")});
    // Reference lists are short: one request brings them whole.
    setPageSize(0);
    setFetchMoreEnabled(false);
}

void CodifierApiModel::setEntityName(const QString& entityName)
{
    if (m_entityName == entityName)
        return;
    m_entityName = entityName;
    emit entityNameChanged();
    reloadIfLoaded();
}

void CodifierApiModel::setFilterField(const QString& filterField)
{
    if (m_filterField == filterField)
        return;
    m_filterField = filterField;
    emit filterFieldChanged();
    reloadIfLoaded();
}

void CodifierApiModel::setFilterValue(const QVariant& filterValue)
{
    if (m_filterValue == filterValue)
        return;
    m_filterValue = filterValue;
    emit filterValueChanged();
    reloadIfLoaded();
}

void CodifierApiModel::setUuidFilterValueList(const QList<QUuid>& uuidFilterValueList)
{
    m_isUuidFilterSet = true;
    if (m_uuidFilterValueList == uuidFilterValueList)
        return;
    m_uuidFilterValueList = uuidFilterValueList;
    emit uuidFilterValueListChanged();
    reloadIfLoaded();
}

void CodifierApiModel::setIsNeedAddFirstEmptyRow(bool isNeedAddFirstEmptyRow)
{
    if (m_isNeedAddFirstEmptyRow == isNeedAddFirstEmptyRow)
        return;
    m_isNeedAddFirstEmptyRow = isNeedAddFirstEmptyRow;
    if (m_isLoaded) {
        if (isNeedAddFirstEmptyRow && !hasEmptyRow())
            insertRowValues(0, QVariant(), emptyRowValues());
        else if (!isNeedAddFirstEmptyRow && hasEmptyRow())
            removeRowAt(0);
    }
    emit isNeedAddFirstEmptyRowChanged();
}

void CodifierApiModel::setFirstEmptyRowText(const QString& firstEmptyRowText)
{
    if (m_firstEmptyRowText == firstEmptyRowText)
        return;
    m_firstEmptyRowText = firstEmptyRowText;
    if (hasEmptyRow())
        replaceRowValues(0, emptyRowValues());
    emit firstEmptyRowTextChanged();
}

int CodifierApiModel::indexOfCodifierId(const QVariant& id) const
{
    const QVariant wanted = normalizedId(id);
    const int first = hasEmptyRow() ? 1 : 0;
    for (int row = first; row < count(); ++row) {
        const QVariant value = rowValue(row, idKey);
        if (value == wanted || value.toString() == wanted.toString())
            return row;
    }
    return -1;
}

void CodifierApiModel::reloadIfLoaded()
{
    if (m_isLoaded)
        scheduleRefresh();
}

bool CodifierApiModel::hasEmptyRow() const
{
    return count() > 0 && rowValue(0, emptyRowKey).toBool();
}

VaroBaseApiTableModel::RowValues CodifierApiModel::emptyRowValues() const
{
    RowValues values;
    values.insert(internKey(nameKey), m_firstEmptyRowText);
    values.insert(internKey(idKey), QString(QLatin1String("")));
    values.insert(internKey(emptyRowKey), true);
    return values;
}

QUrl CodifierApiModel::refreshUrl() const
{
    if (m_entityName.isEmpty())
        return QUrl();
    QHash<QString, QVariant> query;
    if (!m_filterField.isEmpty()) {
        QVariantList values;
        if (m_filterValue.isValid() && !m_filterValue.isNull() && !m_filterValue.toString().isEmpty()) {
            const QVariant value = normalizedId(m_filterValue);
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
            query.insert(QStringLiteral("filter_field"), m_filterField);
            query.insert(QStringLiteral("filter_value"),
                         values.size() == 1 ? values.first() : QVariant(values));
        }
    }
    return VaroBaseApiObject::createApiUrl(QStringList{QStringLiteral("codifier"), m_entityName}, query);
}

QHash<int, QByteArray> CodifierApiModel::tableColumnsRoleNames() const
{
    return {{CodifierNameRole, QByteArrayLiteral("codifierName")},
            {CodifierIdRole, QByteArrayLiteral("codifierId")},
            {IconUrlRole, QByteArrayLiteral("iconUrl")}};
}

QString CodifierApiModel::dataFieldName(int) const
{
    return nameKey;
}

int CodifierApiModel::tableDataRole() const
{
    return CodifierNameRole;
}

void CodifierApiModel::refreshData(const QJsonArray& rows, bool isNextPage)
{
    m_isLoaded = true;
    if (isNextPage || !m_isNeedAddFirstEmptyRow) {
        VaroBaseApiTableModel::refreshData(rows, isNextPage);
        return;
    }
    // The empty row comes in with the rows, so that a view sees one reset and never a list without it.
    QJsonArray withEmptyRow{QJsonObject{{emptyRowKey, true}}};
    for (const QJsonValue& row : rows)
        withEmptyRow.append(row);
    VaroBaseApiTableModel::refreshData(withEmptyRow, false);
}

QHash<QString, QVariant> CodifierApiModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    if (object.value(emptyRowKey).toBool())
        return emptyRowValues();
    RowValues values;
    values.insert(internKey(nameKey), object.value(QLatin1String("name")).toString());
    values.insert(internKey(idKey), normalizedId(object.value(QLatin1String("id")).toVariant()));
    insertServerUrl(values, iconKey, object.value(QLatin1String("icon_url")));
    return values;
}

#include "clientcodifiersmodel.h"

#include "apimodelvalues.h"
#include "varobaseapiobject.h"

#include <QStringList>

namespace {
const QString infoKey = QStringLiteral("clientInfo");
const QString idKey = QStringLiteral("clientId");
const QString photoKey = QStringLiteral("clientPhotoUrl");
const QString fullNameKey = QStringLiteral("fullName");
const QString emptyRowKey = QStringLiteral("isEmptyRow");

// A filter value as the server reads it: ids without braces; nothing for an unset (null) id.
QVariant filterText(const QVariant& value)
{
    const QUuid id = ApiModelValues::uuid(value);
    if (!id.isNull())
        return ApiModelValues::uuidText(id);
    if (value.metaType().id() == QMetaType::QUuid)
        return QVariant();
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}
} // namespace

ClientCodifiersModel::ClientCodifiersModel(QObject* parent)
    : VaroBaseApiTableModel(parent)
{
    setColumnTitles({tr("Сотрудник")});
    // A choice box shows the whole list; the filters keep it short.
    setPageSize(0);
    setFetchMoreEnabled(false);
}

void ClientCodifiersModel::setEntityName(const QString& entityName)
{
    if (m_entityName == entityName)
        return;
    m_entityName = entityName;
    emit entityNameChanged();
    reloadIfLoaded();
}

void ClientCodifiersModel::setOnlyInBuilding(bool onlyInBuilding)
{
    if (m_onlyInBuilding == onlyInBuilding)
        return;
    m_onlyInBuilding = onlyInBuilding;
    emit onlyInBuildingChanged();
    reloadIfLoaded();
}

void ClientCodifiersModel::setCurrentBuildingId(const QUuid& currentBuildingId)
{
    if (m_currentBuildingId == currentBuildingId)
        return;
    m_currentBuildingId = currentBuildingId;
    emit currentBuildingIdChanged();
    if (m_onlyInBuilding)
        reloadIfLoaded();
}

void ClientCodifiersModel::setFilterField(const QString& filterField)
{
    if (m_filterField == filterField)
        return;
    m_filterField = filterField;
    emit filterFieldChanged();
    reloadIfLoaded();
}

void ClientCodifiersModel::setFilterValue(const QVariant& filterValue)
{
    if (m_filterValue == filterValue)
        return;
    m_filterValue = filterValue;
    emit filterValueChanged();
    reloadIfLoaded();
}

void ClientCodifiersModel::setAdditionFilterField(const QString& additionFilterField)
{
    if (m_additionFilterField == additionFilterField)
        return;
    m_additionFilterField = additionFilterField;
    emit additionFilterFieldChanged();
    reloadIfLoaded();
}

void ClientCodifiersModel::setAdditionFilterValue(const QVariant& additionFilterValue)
{
    if (m_additionFilterValue == additionFilterValue)
        return;
    m_additionFilterValue = additionFilterValue;
    emit additionFilterValueChanged();
    reloadIfLoaded();
}

void ClientCodifiersModel::setIsNeedAddFirstEmptyRow(bool isNeedAddFirstEmptyRow)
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

void ClientCodifiersModel::setFirstEmptyRowText(const QString& firstEmptyRowText)
{
    if (m_firstEmptyRowText == firstEmptyRowText)
        return;
    m_firstEmptyRowText = firstEmptyRowText;
    if (hasEmptyRow())
        replaceRowValues(0, emptyRowValues());
    emit firstEmptyRowTextChanged();
}

void ClientCodifiersModel::reloadIfLoaded()
{
    if (m_isLoaded)
        scheduleRefresh();
}

bool ClientCodifiersModel::hasEmptyRow() const
{
    return count() > 0 && rowValue(0, emptyRowKey).toBool();
}

VaroBaseApiTableModel::RowValues ClientCodifiersModel::emptyRowValues() const
{
    RowValues values;
    values.insert(internKey(infoKey), m_firstEmptyRowText);
    values.insert(internKey(idKey), QString(QLatin1String("")));
    values.insert(internKey(emptyRowKey), true);
    return values;
}

QUrl ClientCodifiersModel::refreshUrl() const
{
    if (m_entityName.isEmpty())
        return QUrl();
    QHash<QString, QVariant> query;
    const QVariant value = filterText(m_filterValue);
    if (!m_filterField.isEmpty() && value.isValid()) {
        query.insert(QStringLiteral("filter_field"), m_filterField);
        query.insert(QStringLiteral("filter_value"), value);
    }
    const QVariant additionValue = filterText(m_additionFilterValue);
    if (!m_additionFilterField.isEmpty() && additionValue.isValid()) {
        query.insert(QStringLiteral("addition_filter_field"), m_additionFilterField);
        query.insert(QStringLiteral("addition_filter_value"), additionValue);
    }
    if (m_onlyInBuilding) {
        query.insert(QStringLiteral("only_in_building"), true);
        if (!m_currentBuildingId.isNull())
            query.insert(QStringLiteral("current_building_id"), m_currentBuildingId);
    }
    return VaroBaseApiObject::createApiUrl(QStringList{QStringLiteral("client_codifier"), m_entityName},
                                           query);
}

QHash<int, QByteArray> ClientCodifiersModel::tableColumnsRoleNames() const
{
    return {{ClientInfoRole, QByteArrayLiteral("clientInfo")},
            {ClientIdRole, QByteArrayLiteral("clientId")},
            {ClientPhotoUrlRole, QByteArrayLiteral("clientPhotoUrl")},
            {FullNameRole, QByteArrayLiteral("fullName")}};
}

QString ClientCodifiersModel::dataFieldName(int) const
{
    return infoKey;
}

int ClientCodifiersModel::tableDataRole() const
{
    return ClientInfoRole;
}

void ClientCodifiersModel::refreshData(const QJsonArray& rows, bool isNextPage)
{
    m_isLoaded = true;
    if (isNextPage || !m_isNeedAddFirstEmptyRow) {
        VaroBaseApiTableModel::refreshData(rows, isNextPage);
        return;
    }
    QJsonArray withEmptyRow{QJsonObject{{emptyRowKey, true}}};
    for (const QJsonValue& row : rows)
        withEmptyRow.append(row);
    VaroBaseApiTableModel::refreshData(withEmptyRow, false);
}

QHash<QString, QVariant> ClientCodifiersModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    if (object.value(emptyRowKey).toBool())
        return emptyRowValues();
    RowValues values;
    const QString fullName = ApiModelValues::fullName(object);
    QStringList work;
    for (const char* field : {"staff_department_name", "staff_post_name"}) {
        const QString text = object.value(QLatin1String(field)).toString();
        if (!text.isEmpty())
            work.append(text);
    }
    values.insert(internKey(infoKey),
                  work.isEmpty() ? fullName : fullName + QLatin1Char('\n') + work.join(QStringLiteral(", ")));
    values.insert(internKey(idKey), object.value(QLatin1String("id")).toString());
    insertServerUrl(values, photoKey, object.value(QLatin1String("photo")));
    values.insert(internKey(fullNameKey), fullName);
    return values;
}

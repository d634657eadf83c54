/*
 * Builds the request and the rows for a list of people to choose from. The setters store a setting
 * through varo::setProperty and, when it returns true and the setting affects the request, call
 * reloadIfLoaded(). refreshUrl() then turns the entity name, two independent field and value pairs
 * and the building restriction into the address. recordValues() turns one received JSON object
 * into row values, under the same infoKey and idKey that the constructor hands to the base class.
 */
#include "clientcodifiersmodel.h"

#include "apimodelvalues.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"

#include <QStringList>

namespace {
const QString infoKey = QStringLiteral("clientInfo");
const QString idKey = QStringLiteral("clientId");
const QString photoKey = QStringLiteral("clientPhotoUrl");
const QString fullNameKey = QStringLiteral("fullName");

// A filter value as the server reads it: ids without braces; nothing for an unset (null) id.
QVariant filterText(const QVariant& value)
{
    // The id reading is tried first, so an id given as a QUuid and one given as text are sent in
    // the same form.
    const QUuid id = ApiModelValues::uuid(value);
    if (!id.isNull())
        return ApiModelValues::uuidText(id);
    // A null QUuid converts to a non-empty text of zeros, so it has to be stopped here or it would
    // pass the text test below and be sent as a filter.
    if (value.metaType().id() == QMetaType::QUuid)
        return QVariant();
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}
} // namespace

ClientCodifiersModel::ClientCodifiersModel(QObject* parent)
    : VaroBaseCodifierModel(infoKey, ClientInfoRole, idKey, parent)
{
    setColumnTitles({tr("Сотрудник")});
}

void ClientCodifiersModel::setOnlyInBuilding(bool onlyInBuilding)
{
    if (varo::setProperty(this, m_onlyInBuilding, onlyInBuilding,
                          &ClientCodifiersModel::onlyInBuildingChanged))
        reloadIfLoaded();
}

void ClientCodifiersModel::setCurrentBuildingId(const QUuid& currentBuildingId)
{
    // The building id enters the address only together with m_onlyInBuilding, so without that flag
    // a change is stored and signalled but needs no reload.
    if (varo::setProperty(this, m_currentBuildingId, currentBuildingId,
                          &ClientCodifiersModel::currentBuildingIdChanged) &&
        m_onlyInBuilding)
        reloadIfLoaded();
}

void ClientCodifiersModel::setAdditionFilterField(const QString& additionFilterField)
{
    if (varo::setProperty(this, m_additionFilterField, additionFilterField,
                          &ClientCodifiersModel::additionFilterFieldChanged))
        reloadIfLoaded();
}

void ClientCodifiersModel::setAdditionFilterValue(const QVariant& additionFilterValue)
{
    if (varo::setProperty(this, m_additionFilterValue, additionFilterValue,
                          &ClientCodifiersModel::additionFilterValueChanged))
        reloadIfLoaded();
}

QUrl ClientCodifiersModel::refreshUrl() const
{
    // The entity name is the last part of the path, so without one there is no address to ask and
    // an empty URL is returned.
    if (entityName().isEmpty())
        return QUrl();
    QHash<QString, QVariant> query;
    const QVariant value = filterText(filterValue());
    // Field and value go out as a pair or not at all: a field whose value is unset or blank leaves
    // the list unfiltered by it.
    if (!filterField().isEmpty() && value.isValid()) {
        query.insert(QStringLiteral("filter_field"), filterField());
        query.insert(QStringLiteral("filter_value"), value);
    }
    const QVariant additionValue = filterText(m_additionFilterValue);
    if (!m_additionFilterField.isEmpty() && additionValue.isValid()) {
        query.insert(QStringLiteral("addition_filter_field"), m_additionFilterField);
        query.insert(QStringLiteral("addition_filter_value"), additionValue);
    }
    if (m_onlyInBuilding) {
        query.insert(QStringLiteral("only_in_building"), true);
        // With no building chosen the restriction itself is still sent, just without an id.
        if (!m_currentBuildingId.isNull())
            query.insert(QStringLiteral("current_building_id"), m_currentBuildingId);
    }
    return VaroBaseApiObject::createApiUrl(QStringList{QStringLiteral("client_codifier"), entityName()},
                                           query);
}

QHash<int, QByteArray> ClientCodifiersModel::tableColumnsRoleNames() const
{
    return {{ClientInfoRole, QByteArrayLiteral("clientInfo")},
            {ClientIdRole, QByteArrayLiteral("clientId")},
            {ClientPhotoUrlRole, QByteArrayLiteral("clientPhotoUrl")},
            {FullNameRole, QByteArrayLiteral("fullName")}};
}

VaroBaseApiTableModel::RowValues ClientCodifiersModel::recordValues(const QJsonObject& object) const
{
    RowValues values;
    const QString fullName = ApiModelValues::fullName(object);
    const QString staff = ApiModelValues::staffText(object);
    // The line break is added only when there is staff text, so a person without it gets a single
    // line rather than an empty second one.
    values.insert(internKey(infoKey), staff.isEmpty() ? fullName : fullName + QLatin1Char('\n') + staff);
    values.insert(internKey(idKey), object.value(QLatin1String("id")).toString());
    insertServerUrl(values, photoKey, object.value(QLatin1String("photo")));
    values.insert(internKey(fullNameKey), fullName);
    return values;
}

#pragma once

#include "varobasecodifiermodel.h"

#include <QUuid>

// People to choose from (a responsible employee): the clients of the entity named by entityName
// ("client_with_admin", "client_with_admin_group"), narrowed by filterField = filterValue ("building_id":
// the people responsible for a visit purpose of that building), by additionFilterField =
// additionFilterValue ("guest_visit_purpose_id": responsible for that purpose) and, with onlyInBuilding,
// to those now inside the building of currentBuildingId. Roles clientInfo (name, department and post),
// clientId (id text without braces) and clientPhotoUrl; a first empty row (firstEmptyRowText, empty
// clientId) when isNeedAddFirstEmptyRow. Changing a setting of a loaded model reloads it.
class ClientCodifiersModel : public VaroBaseCodifierModel
{
    Q_OBJECT
    Q_PROPERTY(bool onlyInBuilding READ onlyInBuilding WRITE setOnlyInBuilding NOTIFY onlyInBuildingChanged)
    Q_PROPERTY(QUuid currentBuildingId READ currentBuildingId WRITE setCurrentBuildingId NOTIFY
                   currentBuildingIdChanged)
    Q_PROPERTY(QString additionFilterField READ additionFilterField WRITE setAdditionFilterField NOTIFY
                   additionFilterFieldChanged)
    Q_PROPERTY(QVariant additionFilterValue READ additionFilterValue WRITE setAdditionFilterValue NOTIFY
                   additionFilterValueChanged)
public:
    enum Roles
    {
        ClientInfoRole = Qt::UserRole + 1,
        ClientIdRole,
        ClientPhotoUrlRole,
        FullNameRole
    };
    Q_ENUM(Roles)

    explicit ClientCodifiersModel(QObject* parent = nullptr);

    bool onlyInBuilding() const { return m_onlyInBuilding; }
    void setOnlyInBuilding(bool onlyInBuilding);
    QUuid currentBuildingId() const { return m_currentBuildingId; }
    void setCurrentBuildingId(const QUuid& currentBuildingId);
    QString additionFilterField() const { return m_additionFilterField; }
    void setAdditionFilterField(const QString& additionFilterField);
    QVariant additionFilterValue() const { return m_additionFilterValue; }
    void setAdditionFilterValue(const QVariant& additionFilterValue);

signals:
    void onlyInBuildingChanged();
    void currentBuildingIdChanged();
    void additionFilterFieldChanged();
    void additionFilterValueChanged();

protected:
    QUrl refreshUrl() const override;
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    RowValues recordValues(const QJsonObject& object) const override;

private:
    bool m_onlyInBuilding = false;
    QUuid m_currentBuildingId;
    QString m_additionFilterField;
    QVariant m_additionFilterValue;
};

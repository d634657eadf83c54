#pragma once

#include "varobaseapitablemodel.h"

#include <QUuid>

// People to choose from (a responsible employee): the clients of the entity named by entityName
// ("client_with_admin", "client_with_admin_group"), narrowed by filterField = filterValue ("building_id":
// the people responsible for a visit purpose of that building), by additionFilterField =
// additionFilterValue ("guest_visit_purpose_id": responsible for that purpose) and, with onlyInBuilding,
// to those now inside the building of currentBuildingId. Roles clientInfo (name, department and post),
// clientId (id text without braces) and clientPhotoUrl; a first empty row (firstEmptyRowText, empty
// clientId) when isNeedAddFirstEmptyRow. Changing a setting of a loaded model reloads it.
class ClientCodifiersModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QString entityName READ entityName WRITE setEntityName NOTIFY entityNameChanged)
    Q_PROPERTY(bool onlyInBuilding READ onlyInBuilding WRITE setOnlyInBuilding NOTIFY onlyInBuildingChanged)
    Q_PROPERTY(QUuid currentBuildingId READ currentBuildingId WRITE setCurrentBuildingId NOTIFY
                   currentBuildingIdChanged)
    Q_PROPERTY(QString filterField READ filterField WRITE setFilterField NOTIFY filterFieldChanged)
    Q_PROPERTY(QVariant filterValue READ filterValue WRITE setFilterValue NOTIFY filterValueChanged)
    Q_PROPERTY(QString additionFilterField READ additionFilterField WRITE setAdditionFilterField NOTIFY
                   additionFilterFieldChanged)
    Q_PROPERTY(QVariant additionFilterValue READ additionFilterValue WRITE setAdditionFilterValue NOTIFY
                   additionFilterValueChanged)
    Q_PROPERTY(bool isNeedAddFirstEmptyRow READ isNeedAddFirstEmptyRow WRITE setIsNeedAddFirstEmptyRow NOTIFY
                   isNeedAddFirstEmptyRowChanged)
    Q_PROPERTY(QString firstEmptyRowText READ firstEmptyRowText WRITE setFirstEmptyRowText NOTIFY
                   firstEmptyRowTextChanged)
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

    QString entityName() const { return m_entityName; }
    void setEntityName(const QString& entityName);
    bool onlyInBuilding() const { return m_onlyInBuilding; }
    void setOnlyInBuilding(bool onlyInBuilding);
    QUuid currentBuildingId() const { return m_currentBuildingId; }
    void setCurrentBuildingId(const QUuid& currentBuildingId);
    QString filterField() const { return m_filterField; }
    void setFilterField(const QString& filterField);
    QVariant filterValue() const { return m_filterValue; }
    void setFilterValue(const QVariant& filterValue);
    QString additionFilterField() const { return m_additionFilterField; }
    void setAdditionFilterField(const QString& additionFilterField);
    QVariant additionFilterValue() const { return m_additionFilterValue; }
    void setAdditionFilterValue(const QVariant& additionFilterValue);
    bool isNeedAddFirstEmptyRow() const { return m_isNeedAddFirstEmptyRow; }
    void setIsNeedAddFirstEmptyRow(bool isNeedAddFirstEmptyRow);
    QString firstEmptyRowText() const { return m_firstEmptyRowText; }
    void setFirstEmptyRowText(const QString& firstEmptyRowText);

signals:
    void entityNameChanged();
    void onlyInBuildingChanged();
    void currentBuildingIdChanged();
    void filterFieldChanged();
    void filterValueChanged();
    void additionFilterFieldChanged();
    void additionFilterValueChanged();
    void isNeedAddFirstEmptyRowChanged();
    void firstEmptyRowTextChanged();

protected:
    QUrl refreshUrl() const override;
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    QString dataFieldName(int column) const override;
    int tableDataRole() const override;
    void refreshData(const QJsonArray& rows, bool isNextPage) override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;

private:
    bool hasEmptyRow() const;
    RowValues emptyRowValues() const;
    void reloadIfLoaded();

    QString m_entityName;
    bool m_onlyInBuilding = false;
    QUuid m_currentBuildingId;
    QString m_filterField;
    QVariant m_filterValue;
    QString m_additionFilterField;
    QVariant m_additionFilterValue;
    bool m_isNeedAddFirstEmptyRow = false;
    QString m_firstEmptyRowText;
    bool m_isLoaded = false;
};

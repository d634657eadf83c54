#pragma once

#include "varobaseapitablemodel.h"

#include <QList>
#include <QUuid>

// People of the installation by where they are, for the people page: four columns (name, category,
// department and post, place), sorted by name and paged. isLoadOnlyInBuilding lists only the people inside
// the zones of statisticZoneIdList; otherwise everyone of the chosen client types, each with a
// clientStateType telling whether the person is inside, left recently or is in another building.
// surnameFilter keeps the people whose surname starts with it (any letter case); clientTypeId limits the
// client types (all when empty). While isAutoUpdate is true, every passage and change of a person updates
// that person's row only.
class ClientInZonesApiModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QVariant statisticZoneIdList READ statisticZoneIdList WRITE setStatisticZoneIdList NOTIFY
                   statisticZoneIdListChanged)
    Q_PROPERTY(QString surnameFilter READ surnameFilter WRITE setSurnameFilter NOTIFY surnameFilterChanged)
    // Client type ids: a list of numbers (a JS array, QVariantList or QList<int>), or one number.
    Q_PROPERTY(QVariant clientTypeId READ clientTypeId WRITE setClientTypeId NOTIFY clientTypeIdChanged)
    Q_PROPERTY(bool isLoadOnlyInBuilding READ isLoadOnlyInBuilding WRITE setIsLoadOnlyInBuilding NOTIFY
                   isLoadOnlyInBuildingChanged)
    Q_PROPERTY(bool isAutoUpdate READ isAutoUpdate WRITE setIsAutoUpdate NOTIFY isAutoUpdateChanged)
public:
    enum ClientStateType
    {
        ClientNotInBuilding = 0,
        ClientInBuilding = 1,
        ClientExitRecently = 2,
        ClientInAnotherBuilding = 3
    };
    Q_ENUM(ClientStateType)

    enum Roles
    {
        NameRole = Qt::UserRole + 1,
        ClientIdRole,
        PhotoUrlRole,
        ClientStateTypeRole,
        FullNameRole,
        ClientTypeIdRole
    };
    Q_ENUM(Roles)

    explicit ClientInZonesApiModel(QObject* parent = nullptr);

    QVariant statisticZoneIdList() const;
    void setStatisticZoneIdList(const QVariant& statisticZoneIdList);
    QString surnameFilter() const { return m_surnameFilter; }
    void setSurnameFilter(const QString& surnameFilter);
    QVariant clientTypeId() const;
    void setClientTypeId(const QVariant& clientTypeId);
    bool isLoadOnlyInBuilding() const { return m_isLoadOnlyInBuilding; }
    void setIsLoadOnlyInBuilding(bool isLoadOnlyInBuilding);
    bool isAutoUpdate() const { return m_isAutoUpdate; }
    void setIsAutoUpdate(bool isAutoUpdate);

signals:
    void statisticZoneIdListChanged();
    void surnameFilterChanged();
    void clientTypeIdChanged();
    void isLoadOnlyInBuildingChanged();
    void isAutoUpdateChanged();

protected:
    QUrl refreshUrl() const override;
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    QString dataFieldName(int column) const override;
    int tableDataRole() const override;
    bool isLessRow(const QHash<QString, QVariant>& left,
                   const QHash<QString, QVariant>& right) const override;
    void processNotification(const QString& name, const QJsonObject& data) override;
    QStringList notifyList() const override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;

private:
    QList<QUuid> m_zoneIds;
    QString m_surnameFilter;
    QList<int> m_clientTypeIds;
    bool m_isLoadOnlyInBuilding = true;
    bool m_isAutoUpdate = false;
};

#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>
#include <QVariant>

// The rooms of one building floor whose keys a client may take (skud.get_client_rooms), with who holds or
// claims their keys, whether a claim is open and whether no key is free. A null floor lists the rooms that
// are on no floor; a null client lists nothing. Each property change reloads, on the shared connection
// (RyDbConnect::getConnection()) on the GUI thread.
class RoomsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QUuid floorId READ floorId WRITE setFloorId NOTIFY floorIdChanged)
    Q_PROPERTY(QUuid clientId READ clientId WRITE setClientId NOTIFY clientIdChanged)
    Q_PROPERTY(QUuid zoneId READ zoneId WRITE setZoneId NOTIFY zoneIdChanged)

public:
    enum Roles
    {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SortRole,
        BuildingRole,
        FloorRole,
        FioRole,
        InZayavRole,
        BusyRole
    };

    explicit RoomsModel(QObject* parent = nullptr);
    RoomsModel(QUuid zoneId, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QUuid floorId() const { return floorId_; }
    void setFloorId(const QUuid& value);
    QUuid clientId() const { return clientId_; }
    void setClientId(const QUuid& value);
    QUuid zoneId() const { return zoneId_; }
    void setZoneId(const QUuid& value);

    Q_INVOKABLE void refreshData();

signals:
    void floorIdChanged();
    void clientIdChanged();
    void zoneIdChanged();

private:
    void fillForm();

    QUuid zoneId_;
    QUuid floorId_;
    QUuid clientId_;
    QList<QHash<int, QVariant>> rows_;
};

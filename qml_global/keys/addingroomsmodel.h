#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>
#include <QVariant>

// The rooms a guard picks for a person; saveKeys() records a key claim (journal event type 2) for each, on
// the shared connection (RyDbConnect::getConnection()), and empties the list. Every change is a model reset.
class AddingRoomsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles
    {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SortRole
    };

    explicit AddingRoomsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void addRoom(QUuid id, QString name, qlonglong sort);
    Q_INVOKABLE void removeRoom(QUuid id);
    Q_INVOKABLE int keysCount() const;
    Q_INVOKABLE QString summaryText() const;
    // A claim that cannot be written is logged and the next room follows.
    Q_INVOKABLE void saveKeys(QVariant clientId);

private:
    int indexOf(const QUuid& id) const;

    QList<QHash<int, QVariant>> rooms_;
};

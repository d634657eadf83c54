#pragma once

#include <QList>
#include <QSortFilterProxyModel>

// The letters of ClientFirstLetterApiModel that the people page can show: those with people of one of the
// types of clientTypeIdList (all letters when it is empty), counting only current people when isOnlyActual.
class ClientFirstLetterFilteredModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(bool isOnlyActual READ isOnlyActual WRITE setIsOnlyActual NOTIFY isOnlyActualChanged)
    // Client type ids: a list of numbers (a JS array, QVariantList or QList<int>).
    Q_PROPERTY(QVariant clientTypeIdList READ clientTypeIdList WRITE setClientTypeIdList NOTIFY
                   clientTypeIdListChanged)
public:
    explicit ClientFirstLetterFilteredModel(QObject* parent = nullptr);

    bool isOnlyActual() const { return m_isOnlyActual; }
    void setIsOnlyActual(bool isOnlyActual);
    QVariant clientTypeIdList() const;
    void setClientTypeIdList(const QVariant& clientTypeIdList);

    void setSourceModel(QAbstractItemModel* sourceModel) override;

signals:
    void isOnlyActualChanged();
    void clientTypeIdListChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int sourceRole(const QByteArray& name) const;

    bool m_isOnlyActual = false;
    QList<int> m_clientTypeIds;
    int m_typesRole = -1;
    int m_actualTypesRole = -1;
};

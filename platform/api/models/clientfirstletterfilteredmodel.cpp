/*
 * Filters letter rows by the type ids stored in them. The two settings select which role of the
 * source is read and which ids are looked for, and a change of either runs the filter again.
 * setSourceModel() finds the role numbers by name, so this class depends on the source's role
 * names and not on its enum.
 */
#include "clientfirstletterfilteredmodel.h"

#include "apimodelvalues.h"
#include "propertysetter.h"

ClientFirstLetterFilteredModel::ClientFirstLetterFilteredModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{}

void ClientFirstLetterFilteredModel::setIsOnlyActual(bool isOnlyActual)
{
    if (varo::setProperty(this, m_isOnlyActual, isOnlyActual,
                          &ClientFirstLetterFilteredModel::isOnlyActualChanged))
        invalidateRowsFilter();
}

QVariant ClientFirstLetterFilteredModel::clientTypeIdList() const
{
    return ApiModelValues::toVariantList(m_clientTypeIds);
}

void ClientFirstLetterFilteredModel::setClientTypeIdList(const QVariant& clientTypeIdList)
{
    if (varo::setProperty(this, m_clientTypeIds, ApiModelValues::intList(clientTypeIdList),
                          &ClientFirstLetterFilteredModel::clientTypeIdListChanged))
        invalidateRowsFilter();
}

void ClientFirstLetterFilteredModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    QSortFilterProxyModel::setSourceModel(sourceModel);
    // The base class must take the new source first, because sourceRole() looks the names up in
    // sourceModel().
    m_typesRole = sourceRole(QByteArrayLiteral("clientTypeIdList"));
    m_actualTypesRole = sourceRole(QByteArrayLiteral("actualClientTypeIdList"));
}

int ClientFirstLetterFilteredModel::sourceRole(const QByteArray& name) const
{
    if (!sourceModel())
        return -1;
    return sourceModel()->roleNames().key(name, -1);
}

bool ClientFirstLetterFilteredModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_clientTypeIds.isEmpty() && !m_isOnlyActual)
        return true;
    const int role = m_isOnlyActual ? m_actualTypesRole : m_typesRole;
    // A source without the needed role is shown unfiltered instead of appearing empty.
    if (role < 0)
        return true;
    const QList<int> types =
        ApiModelValues::intList(sourceModel()->data(sourceModel()->index(sourceRow, 0, sourceParent), role));
    // Reached only with m_isOnlyActual set: with no types chosen, a letter stays if it has current
    // people of at least one type.
    if (m_clientTypeIds.isEmpty())
        return !types.isEmpty();
    // One common id is enough: a row with types 1 and 3 passes for chosen types 3 and 5, but not
    // for 2 and 5.
    for (int type : types) {
        if (m_clientTypeIds.contains(type))
            return true;
    }
    return false;
}

/*
 * Keeps the rows of a choice list, optionally led by a row that stands for no choice. Before the
 * first rows arrive the setters only store their values; afterwards a changed entity name or
 * filter schedules a refresh, while the empty row's settings edit row 0 directly. Loaded rows come
 * through refreshData(), which puts a marker object in front of them, and
 * jsonObjectToVariantHash() turns that marker into the empty row and hands other objects to
 * recordValues().
 */
#include "varobasecodifiermodel.h"

#include "propertysetter.h"

namespace {
// Marks the empty row both in the JSON passed to the base class and in the finished row, where
// hasEmptyRow() looks for it. A server record must not carry a true field of this name, or it
// would be shown as the empty row.
const QString emptyRowKey = QStringLiteral("isEmptyRow");
} // namespace

VaroBaseCodifierModel::VaroBaseCodifierModel(const QString& textKey, int textRole, const QString& idKey,
                                             QObject* parent)
    : VaroBaseApiTableModel(parent)
    , m_textKey(textKey)
    , m_textRole(textRole)
    , m_idKey(idKey)
{
    // A choice box shows the whole list, and the lists are short: one request brings them whole.
    setPageSize(0);
    setFetchMoreEnabled(false);
}

void VaroBaseCodifierModel::setEntityName(const QString& entityName)
{
    if (varo::setProperty(this, m_entityName, entityName, &VaroBaseCodifierModel::entityNameChanged))
        reloadIfLoaded();
}

void VaroBaseCodifierModel::setFilterField(const QString& filterField)
{
    if (varo::setProperty(this, m_filterField, filterField, &VaroBaseCodifierModel::filterFieldChanged))
        reloadIfLoaded();
}

void VaroBaseCodifierModel::setFilterValue(const QVariant& filterValue)
{
    if (varo::setProperty(this, m_filterValue, filterValue, &VaroBaseCodifierModel::filterValueChanged))
        reloadIfLoaded();
}

void VaroBaseCodifierModel::setIsNeedAddFirstEmptyRow(bool isNeedAddFirstEmptyRow)
{
    if (!varo::setProperty(this, m_isNeedAddFirstEmptyRow, isNeedAddFirstEmptyRow,
                           &VaroBaseCodifierModel::isNeedAddFirstEmptyRowChanged) ||
        !m_isLoaded)
        return;
    // Checking the present row 0 keeps the insertion from adding a second empty row and the
    // removal from taking away a real record.
    if (isNeedAddFirstEmptyRow && !hasEmptyRow())
        insertRowValues(0, QVariant(), emptyRowValues());
    else if (!isNeedAddFirstEmptyRow && hasEmptyRow())
        removeRowAt(0);
}

void VaroBaseCodifierModel::setFirstEmptyRowText(const QString& firstEmptyRowText)
{
    if (varo::setProperty(this, m_firstEmptyRowText, firstEmptyRowText,
                          &VaroBaseCodifierModel::firstEmptyRowTextChanged) &&
        hasEmptyRow())
        replaceRowValues(0, emptyRowValues());
}

bool VaroBaseCodifierModel::hasEmptyRow() const
{
    // The count is tested first, so that row 0 is not asked of an empty list.
    return count() > 0 && rowValue(0, emptyRowKey).toBool();
}

void VaroBaseCodifierModel::reloadIfLoaded()
{
    // Before the first load there is nothing to replace, so setting several properties in a row
    // starts no request from here.
    if (m_isLoaded)
        scheduleRefresh();
}

VaroBaseApiTableModel::RowValues VaroBaseCodifierModel::emptyRowValues() const
{
    RowValues values;
    values.insert(internKey(m_textKey), m_firstEmptyRowText);
    values.insert(internKey(m_idKey), QString(QLatin1String("")));
    values.insert(internKey(emptyRowKey), true);
    return values;
}

QString VaroBaseCodifierModel::dataFieldName(int) const
{
    return m_textKey;
}

int VaroBaseCodifierModel::tableDataRole() const
{
    return m_textRole;
}

void VaroBaseCodifierModel::refreshData(const QJsonArray& rows, bool isNextPage)
{
    m_isLoaded = true;
    // A next page continues a list whose first row is already settled, so it gets no empty row of
    // its own.
    if (isNextPage || !m_isNeedAddFirstEmptyRow) {
        VaroBaseApiTableModel::refreshData(rows, isNextPage);
        return;
    }
    // The empty row comes in with the rows, so that a view sees one reset and never a list without it.
    QJsonArray withEmptyRow{QJsonObject{{emptyRowKey, true}}};
    // Two records make an array of three objects: the marker, then the records in the server's
    // order.
    for (const QJsonValue& row : rows)
        withEmptyRow.append(row);
    VaroBaseApiTableModel::refreshData(withEmptyRow, false);
}

QHash<QString, QVariant> VaroBaseCodifierModel::jsonObjectToVariantHash(const QJsonObject& object) const
{
    // A missing key reads as false, so ordinary records go on to recordValues(). The marker
    // carries no text: that is taken from the current property when the row is built.
    if (object.value(emptyRowKey).toBool())
        return emptyRowValues();
    return recordValues(object);
}

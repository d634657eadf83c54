/*
 * Filters rows by words. setFilterString() folds and splits the typed text into terms, and
 * filterAcceptsRow() looks for each of them in the row's text, which has gone through the same
 * folding.
 */
#include "textfilteredmodel.h"

#include "apimodelvalues.h"
#include "propertysetter.h"
#include "varobaseapitablemodel.h"

TextFilteredModel::TextFilteredModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{}

void TextFilteredModel::setFilterString(const QString& filterString)
{
    if (!varo::setProperty(this, m_filterString, filterString, &TextFilteredModel::filterStringChanged))
        return;
    // Extra spaces leave no empty terms: "иван  собес" gives two terms, and they may match in
    // different columns.
    const QStringList terms =
        ApiModelValues::searchFold(filterString).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Spaces alone change nothing that is shown.
    if (terms != m_terms) {
        m_terms = terms;
        invalidateRowsFilter();
    }
}

bool TextFilteredModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_terms.isEmpty())
        return true;
    QString text;
    if (const auto* table = qobject_cast<const VaroBaseApiTableModel*>(sourceModel())) {
        text = table->rowSearchText(sourceRow);
    } else {
        const int columns = sourceModel()->columnCount(sourceParent);
        for (int column = 0; column < columns; ++column) {
            text += sourceModel()->index(sourceRow, column, sourceParent).data().toString();
            // The break keeps the end of one cell and the start of the next from forming a match.
            text += QLatin1Char('\n');
        }
        text = ApiModelValues::searchFold(text);
    }
    for (const QString& term : m_terms) {
        if (!text.contains(term))
            return false;
    }
    return true;
}

#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

// Rows of a table model whose visible texts hold every word of filterString, in any letter case (Cyrillic
// included): "иван собес" keeps a row showing "Иванов Иван" and "Собеседование". An empty filter keeps every
// row. Over a VaroBaseApiTableModel the row's prepared search text is used, so a keystroke costs one
// substring search per word and row.
class TextFilteredModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterString READ filterString WRITE setFilterString NOTIFY filterStringChanged)
public:
    explicit TextFilteredModel(QObject* parent = nullptr);

    QString filterString() const { return m_filterString; }
    void setFilterString(const QString& filterString);

signals:
    void filterStringChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_filterString;
    QStringList m_terms;
};

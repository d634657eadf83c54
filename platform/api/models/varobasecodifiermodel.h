#pragma once

#include "varobaseapitablemodel.h"

// Base of the choice boxes' lists: the records of the server list named by entityName, narrowed by
// filterField = filterValue, loaded whole in one request, and, when isNeedAddFirstEmptyRow is true, a first
// row showing firstEmptyRowText whose id is empty (the scene treats row 0 as no choice). The empty row comes
// and goes in place; changing a filter of a loaded model reloads it, once for several changes.
//
// A derived model answers the URL and turns a record into its row (recordValues()); its text and id keys
// are those the empty row fills.
class VaroBaseCodifierModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QString entityName READ entityName WRITE setEntityName NOTIFY entityNameChanged)
    Q_PROPERTY(QString filterField READ filterField WRITE setFilterField NOTIFY filterFieldChanged)
    Q_PROPERTY(QVariant filterValue READ filterValue WRITE setFilterValue NOTIFY filterValueChanged)
    Q_PROPERTY(bool isNeedAddFirstEmptyRow READ isNeedAddFirstEmptyRow WRITE setIsNeedAddFirstEmptyRow NOTIFY
                   isNeedAddFirstEmptyRowChanged)
    Q_PROPERTY(QString firstEmptyRowText READ firstEmptyRowText WRITE setFirstEmptyRowText NOTIFY
                   firstEmptyRowTextChanged)
public:
    QString entityName() const { return m_entityName; }
    void setEntityName(const QString& entityName);
    QString filterField() const { return m_filterField; }
    void setFilterField(const QString& filterField);
    QVariant filterValue() const { return m_filterValue; }
    void setFilterValue(const QVariant& filterValue);
    bool isNeedAddFirstEmptyRow() const { return m_isNeedAddFirstEmptyRow; }
    void setIsNeedAddFirstEmptyRow(bool isNeedAddFirstEmptyRow);
    QString firstEmptyRowText() const { return m_firstEmptyRowText; }
    void setFirstEmptyRowText(const QString& firstEmptyRowText);

signals:
    void entityNameChanged();
    void filterFieldChanged();
    void filterValueChanged();
    void isNeedAddFirstEmptyRowChanged();
    void firstEmptyRowTextChanged();

protected:
    // textKey and textRole: the row key and role of the text a choice box shows; idKey: the record's id.
    VaroBaseCodifierModel(const QString& textKey, int textRole, const QString& idKey, QObject* parent);

    // A server record as a row.
    virtual RowValues recordValues(const QJsonObject& record) const = 0;

    bool hasEmptyRow() const;
    // Reloads after a filter changed, once the model has loaded.
    void reloadIfLoaded();

    QString dataFieldName(int column) const override;
    int tableDataRole() const override;
    void refreshData(const QJsonArray& rows, bool isNextPage) override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;

private:
    RowValues emptyRowValues() const;

    const QString m_textKey;
    const int m_textRole;
    const QString m_idKey;
    QString m_entityName;
    QString m_filterField;
    QVariant m_filterValue;
    bool m_isNeedAddFirstEmptyRow = false;
    QString m_firstEmptyRowText;
    bool m_isLoaded = false;
};

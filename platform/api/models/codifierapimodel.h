#pragma once

#include "varobaseapitablemodel.h"

#include <QList>
#include <QUuid>

// A reference list ("codifier") of the server, for choice boxes: the records of the entity named by
// entityName ("evacuation_type", "check_point", "guest_visit_purpose_vezudede"...), only those whose field
// filterField equals filterValue or is one of uuidFilterValueList when these are set, and, when
// isNeedAddFirstEmptyRow is true, a first row showing firstEmptyRowText whose codifierId is empty (the scene
// treats row 0 as no choice). Ids may be given with or without braces. Once uuidFilterValueList has been
// set, an empty list (and no filterValue) means that nothing is allowed: the model shows only its empty row
// and asks the server nothing. Changing a setting of a loaded model reloads it.
class CodifierApiModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QString entityName READ entityName WRITE setEntityName NOTIFY entityNameChanged)
    Q_PROPERTY(QString filterField READ filterField WRITE setFilterField NOTIFY filterFieldChanged)
    Q_PROPERTY(QVariant filterValue READ filterValue WRITE setFilterValue NOTIFY filterValueChanged)
    Q_PROPERTY(QList<QUuid> uuidFilterValueList READ uuidFilterValueList WRITE setUuidFilterValueList NOTIFY
                   uuidFilterValueListChanged)
    Q_PROPERTY(bool isNeedAddFirstEmptyRow READ isNeedAddFirstEmptyRow WRITE setIsNeedAddFirstEmptyRow NOTIFY
                   isNeedAddFirstEmptyRowChanged)
    Q_PROPERTY(QString firstEmptyRowText READ firstEmptyRowText WRITE setFirstEmptyRowText NOTIFY
                   firstEmptyRowTextChanged)
public:
    enum Roles
    {
        CodifierNameRole = Qt::UserRole + 1,
        CodifierIdRole,
        IconUrlRole
    };
    Q_ENUM(Roles)

    explicit CodifierApiModel(QObject* parent = nullptr);

    QString entityName() const { return m_entityName; }
    void setEntityName(const QString& entityName);
    QString filterField() const { return m_filterField; }
    void setFilterField(const QString& filterField);
    QVariant filterValue() const { return m_filterValue; }
    void setFilterValue(const QVariant& filterValue);
    QList<QUuid> uuidFilterValueList() const { return m_uuidFilterValueList; }
    void setUuidFilterValueList(const QList<QUuid>& uuidFilterValueList);
    bool isNeedAddFirstEmptyRow() const { return m_isNeedAddFirstEmptyRow; }
    void setIsNeedAddFirstEmptyRow(bool isNeedAddFirstEmptyRow);
    QString firstEmptyRowText() const { return m_firstEmptyRowText; }
    void setFirstEmptyRowText(const QString& firstEmptyRowText);

    // Row of a codifier id (with or without braces, or a number), -1 when it is not listed.
    Q_INVOKABLE int indexOfCodifierId(const QVariant& id) const;

signals:
    void entityNameChanged();
    void filterFieldChanged();
    void filterValueChanged();
    void uuidFilterValueListChanged();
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
    QString m_filterField;
    QVariant m_filterValue;
    QList<QUuid> m_uuidFilterValueList;
    bool m_isNeedAddFirstEmptyRow = false;
    QString m_firstEmptyRowText;
    bool m_isLoaded = false;
    bool m_isUuidFilterSet = false;
};

#pragma once

#include "varobasecodifiermodel.h"

#include <QList>
#include <QUuid>

// A reference list ("codifier") of the server, for choice boxes: the records of the entity named by
// entityName ("evacuation_type", "check_point", "guest_visit_purpose_vezudede"...), only those whose field
// filterField equals filterValue or is one of uuidFilterValueList when these are set, and, when
// isNeedAddFirstEmptyRow is true, a first row showing firstEmptyRowText whose codifierId is empty (the scene
// treats row 0 as no choice). Ids may be given with or without braces. Once uuidFilterValueList has been
// set, an empty list (and no filterValue) means that nothing is allowed: the model shows only its empty row
// and asks the server nothing. Changing a setting of a loaded model reloads it.
class CodifierApiModel : public VaroBaseCodifierModel
{
    Q_OBJECT
    Q_PROPERTY(QList<QUuid> uuidFilterValueList READ uuidFilterValueList WRITE setUuidFilterValueList NOTIFY
                   uuidFilterValueListChanged)
public:
    enum Roles
    {
        CodifierNameRole = Qt::UserRole + 1,
        CodifierIdRole,
        IconUrlRole
    };
    Q_ENUM(Roles)

    explicit CodifierApiModel(QObject* parent = nullptr);

    QList<QUuid> uuidFilterValueList() const { return m_uuidFilterValueList; }
    void setUuidFilterValueList(const QList<QUuid>& uuidFilterValueList);

    // Row of a codifier id (with or without braces, or a number), -1 when it is not listed.
    Q_INVOKABLE int indexOfCodifierId(const QVariant& id) const;

signals:
    void uuidFilterValueListChanged();

protected:
    QUrl refreshUrl() const override;
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    RowValues recordValues(const QJsonObject& record) const override;

private:
    QList<QUuid> m_uuidFilterValueList;
    bool m_isUuidFilterSet = false;
};

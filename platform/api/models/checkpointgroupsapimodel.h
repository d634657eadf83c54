#pragma once

#include "varobaseapitablemodel.h"

#include <QUuid>

// The checkpoint groups of a workstation service, one journal column each: roles groupName and
// checkPointIdList (ids without braces). Loads by itself once serviceId is set.
class CheckPointGroupsApiModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QUuid serviceId READ serviceId WRITE setServiceId NOTIFY serviceIdChanged)
public:
    enum Roles
    {
        GroupIdRole = Qt::UserRole + 1,
        GroupNameRole,
        CheckPointIdListRole
    };
    Q_ENUM(Roles)

    explicit CheckPointGroupsApiModel(QObject* parent = nullptr);

    QUuid serviceId() const { return m_serviceId; }
    void setServiceId(const QUuid& serviceId);

signals:
    void serviceIdChanged();

protected:
    QUrl refreshUrl() const override;
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    QString dataFieldName(int column) const override;
    int tableDataRole() const override;
    bool isLessRow(const QHash<QString, QVariant>& left,
                   const QHash<QString, QVariant>& right) const override;
    void processNotification(const QString& name, const QJsonObject& data) override;
    QStringList notifyList() const override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;

private:
    QUuid m_serviceId;
};

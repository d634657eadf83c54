#pragma once

#include "varobaseapitablemodel.h"

#include <QUuid>

// Guest groups of the building of currentZoneId, the latest created first. Six columns: responsible person,
// head count, purpose, entry time, exit time, state. Role guestGroupData is the cell's text; groupId,
// groupStateId (the last group checkpoint event: 0 none yet, 17 entry begun, 18 exit begun, 19 inside,
// 20 left) and responsiblePhotoUrl describe the row. A group's notifications and its members' passages
// update that group's row only. After a refresh the whole list is paged in, page by page, so that the search
// covers every group.
class GuestGroupModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QUuid currentZoneId READ currentZoneId WRITE setCurrentZoneId NOTIFY currentZoneIdChanged)
public:
    enum Roles
    {
        GuestGroupDataRole = Qt::UserRole + 1,
        GroupIdRole,
        GroupStateIdRole,
        ResponsiblePhotoUrlRole,
        GuestCountRole,
        RealCountRole
    };
    Q_ENUM(Roles)

    explicit GuestGroupModel(QObject* parent = nullptr);

    QUuid currentZoneId() const { return m_currentZoneId; }
    void setCurrentZoneId(const QUuid& currentZoneId);

signals:
    void currentZoneIdChanged();

protected:
    QUrl refreshUrl() const override;
    QUrl refreshByIdUrl(const QVariant& pkey) const override;
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    QString dataFieldName(int column) const override;
    int tableDataRole() const override;
    bool isLessRow(const QHash<QString, QVariant>& left,
                   const QHash<QString, QVariant>& right) const override;
    void processNotification(const QString& name, const QJsonObject& data) override;
    QStringList notifyList() const override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;

private:
    QUuid m_currentZoneId;
};

#pragma once

#include "guestlistapimodel.h"

// Guest groups of the building of currentZoneId, the latest created first. Six columns: responsible person,
// head count, purpose, entry time, exit time, state. Role guestGroupData is the cell's text; groupId,
// groupStateId (the last group checkpoint event: 0 none yet, 17 entry begun, 18 exit begun, 19 inside,
// 20 left) and responsiblePhotoUrl describe the row. A group's notifications and its members' passages
// update that group's row only. After a refresh the whole list is paged in, page by page, so that the search
// covers every group.
class GuestGroupModel : public GuestListApiModel
{
    Q_OBJECT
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

protected:
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    void processNotification(const QString& name, const QJsonObject& data) override;
    QStringList notifyList() const override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;
};

#pragma once

#include "guestlistapimodel.h"

// Guest memos (pass requests) of the building of currentZoneId, newest visit first, six columns: visitor,
// purpose, entry, exit, responsible employee, state. Role guestTableData is the cell's text; memoId, photoUrl
// (the visitor's), resposiblePhotoUrl and guestMemoStateId (a Varo::GuestMemoStateType value) describe the
// row. Memo notifications update their row only. After a refresh the whole list is paged in, page by page,
// so that the search of the guests page covers every memo.
class GuestMemoModel : public GuestListApiModel
{
    Q_OBJECT
public:
    enum Roles
    {
        GuestTableDataRole = Qt::UserRole + 1,
        MemoIdRole,
        PhotoUrlRole,
        ResposiblePhotoUrlRole,
        GuestMemoStateIdRole,
        MemoClientIdRole
    };
    Q_ENUM(Roles)

    explicit GuestMemoModel(QObject* parent = nullptr);

protected:
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    QStringList notifyList() const override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;
};

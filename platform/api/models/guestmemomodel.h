#pragma once

#include "varobaseapitablemodel.h"

#include <QUuid>

// Guest memos (pass requests) of the building of currentZoneId, newest visit first, six columns: visitor,
// purpose, entry, exit, responsible employee, state. Role guestTableData is the cell's text; memoId, photoUrl
// (the visitor's), resposiblePhotoUrl and guestMemoStateId (a Varo::GuestMemoStateType value) describe the
// row. Memo notifications update their row only. After a refresh the whole list is paged in, page by page,
// so that the search of the guests page covers every memo.
class GuestMemoModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QUuid currentZoneId READ currentZoneId WRITE setCurrentZoneId NOTIFY currentZoneIdChanged)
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
    QStringList notifyList() const override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;

private:
    QUuid m_currentZoneId;
};

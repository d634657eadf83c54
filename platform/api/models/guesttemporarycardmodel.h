#pragma once

#include "varobaseapitablemodel.h"

#include <QUuid>

// Temporary passes issued in the building of currentZoneId, the latest first: those still held by a visitor
// and those handed back today. Six columns: visitor, purpose, entry, exit, responsible employee, state. Role
// cardData is the cell's text; modelId (the row's key) and cardId (what remove_guest_temporary_card takes
// as "temporary_card_id") are the issue record's id; isCardActive is true while the visitor holds the card.
// After a refresh the whole list is paged in, page by page, so that the search covers every pass.
class GuestTemporaryCardModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(QUuid currentZoneId READ currentZoneId WRITE setCurrentZoneId NOTIFY currentZoneIdChanged)
public:
    enum Roles
    {
        CardDataRole = Qt::UserRole + 1,
        CardIdRole,
        ModelIdRole,
        PhotoUrlRole,
        ResposiblePhotoUrlRole,
        IsCardActiveRole,
        ClientIdRole,
        CardNumberRole
    };
    Q_ENUM(Roles)

    explicit GuestTemporaryCardModel(QObject* parent = nullptr);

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

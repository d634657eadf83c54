#pragma once

#include "guestlistapimodel.h"

// Temporary passes issued in the building of currentZoneId, the latest first: those still held by a visitor
// and those handed back today. Six columns: visitor, purpose, entry, exit, responsible employee, state. Role
// cardData is the cell's text; modelId (the row's key) and cardId (what remove_guest_temporary_card takes
// as "temporary_card_id") are the issue record's id; isCardActive is true while the visitor holds the card.
// After a refresh the whole list is paged in, page by page, so that the search covers every pass.
class GuestTemporaryCardModel : public GuestListApiModel
{
    Q_OBJECT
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

protected:
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    QStringList notifyList() const override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;
};

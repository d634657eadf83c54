#pragma once

#include "varobaseapitablemodel.h"

// First letters of the surnames of the installation's people, in alphabetical order, one row per letter:
// role firstLetter, with the client types that have people under that letter (clientTypeIdList) and those
// of them that have current people (actualClientTypeIdList: active, not past their end date).
// ClientFirstLetterFilteredModel picks the letters of the types on screen. Changes of people reload the list
// and apply it row by row.
class ClientFirstLetterApiModel : public VaroBaseApiTableModel
{
    Q_OBJECT
public:
    enum Roles
    {
        FirstLetterRole = Qt::UserRole + 1,
        ClientTypeIdListRole,
        ActualClientTypeIdListRole
    };
    Q_ENUM(Roles)

    explicit ClientFirstLetterApiModel(QObject* parent = nullptr);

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
};

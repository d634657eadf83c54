#pragma once

#include "varobaseapitablemodel.h"

#include <QList>
#include <QUuid>

// The last `limit` events of the checkpoint journal at the checkpoints of checkPointIdList, newest first.
// Loads by itself when its settings change; a new event announced by the server is inserted at its place
// (the top, for a new one), the oldest row beyond the limit is dropped, and newDataInserted() tells the view.
//
// Roles for the journal row: photoUrl, photoDetailText (empty when the event names nobody), footerDetailText,
// fullShortText, isConfirmed, isCanMoveTangible, isTemporaryCard, descColor.
class CheckPointJournalApiModel : public VaroBaseApiTableModel
{
    Q_OBJECT
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    // Checkpoint ids: a QList<QUuid>, or a list or comma-separated text of id texts.
    Q_PROPERTY(QVariant checkPointIdList READ checkPointIdList WRITE setCheckPointIdList NOTIFY
                   checkPointIdListChanged)
public:
    enum Roles
    {
        EventIdRole = Qt::UserRole + 1,
        EventTimeRole,
        CheckPointIdRole,
        ClientIdRole,
        PhotoUrlRole,
        PhotoDetailTextRole,
        FooterDetailTextRole,
        FullShortTextRole,
        IsConfirmedRole,
        IsCanMoveTangibleRole,
        IsTemporaryCardRole,
        DescColorRole,
        EventTypeIdRole
    };
    Q_ENUM(Roles)

    static constexpr int defaultLimit = 50;

    explicit CheckPointJournalApiModel(QObject* parent = nullptr);

    int limit() const { return m_limit; }
    void setLimit(int limit);
    QVariant checkPointIdList() const;
    void setCheckPointIdList(const QVariant& checkPointIdList);
    QList<QUuid> checkPointIds() const { return m_checkPointIds; }

signals:
    void limitChanged();
    void checkPointIdListChanged();
    // Rows first..last arrived through a server notification (not through a refresh).
    void newDataInserted(int first, int last);

protected:
    QUrl refreshUrl() const override;
    QHash<int, QByteArray> tableColumnsRoleNames() const override;
    QString dataFieldName(int column) const override;
    int tableDataRole() const override;
    bool isLessRow(const QHash<QString, QVariant>& left,
                   const QHash<QString, QVariant>& right) const override;
    void processNotification(const QString& name, const QJsonObject& data) override;
    QStringList notifyList() const override;
    void refreshRow(const QVariant& pkey, const QJsonObject& row) override;
    QHash<QString, QVariant> jsonObjectToVariantHash(const QJsonObject& object) const override;

private:
    int m_limit = defaultLimit;
    QList<QUuid> m_checkPointIds;
};

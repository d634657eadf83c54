#pragma once

#include "keyjournalreader.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QVariant>

class QThread;
class QTimer;

// The key movements of one building (access-control database, schema skud) with the counters of its keys:
// all, in someone's hand, moved, claimed. The queries run in a thread of the model's own (KeyJournalReader);
// the GUI thread only takes their result in: a model reset with the new rows (none when they are the same as
// the last time), then the counters, then refreshed(). A refresh asked for while one is under way runs once
// after it. The first fill() starts a timer that calls fill() again every maxTimeTimeoutMs.
//
// Roles: display (named "name") the column's value, "colorType" 1 for a claim, 2 for a key taken out of the
// building, else 0; "phone" the holder's phone. With isOnlyInHand or isOnlyOutdoor the fourth column shows
// the phone instead of the state. newZayav() is emitted when a fill finds more open claims than the last one.
class KeyJournalModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_PROPERTY(int cntAll READ cntAll WRITE setCntAll NOTIFY cntAllChanged)
    Q_PROPERTY(int cntHand READ cntHand WRITE setCntHand NOTIFY cntHandChanged)
    Q_PROPERTY(int cntMoved READ cntMoved WRITE setCntMoved NOTIFY cntMovedChanged)
    Q_PROPERTY(int cntZayav READ cntZayav WRITE setCntZayav NOTIFY cntZayavChanged)
    Q_PROPERTY(bool isOnlyInHand READ isOnlyInHand WRITE setIsOnlyInHand NOTIFY isOnlyInHandChanged)
    Q_PROPERTY(bool isOnlyOutdoor READ isOnlyOutdoor WRITE setIsOnlyOutdoor NOTIFY isOnlyOutdoorChanged)

public:
    enum Roles
    {
        ColorTypeRole = Qt::UserRole + 1,
        PhoneRole
    };

    explicit KeyJournalModel(QObject* parent = nullptr);
    ~KeyJournalModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int cntAll() const { return cntAll_; }
    void setCntAll(int value);
    int cntHand() const { return cntHand_; }
    void setCntHand(int value);
    int cntMoved() const { return cntMoved_; }
    void setCntMoved(int value);
    int cntZayav() const { return cntZayav_; }
    void setCntZayav(int value);
    bool isOnlyInHand() const { return isOnlyInHand_; }
    void setIsOnlyInHand(bool value);
    bool isOnlyOutdoor() const { return isOnlyOutdoor_; }
    void setIsOnlyOutdoor(bool value);

    QUuid currentZoneId() const { return currentZoneId_; }
    void setCurrentZoneId(const QUuid& zoneId) { currentZoneId_ = zoneId; }
    int maxTimeTimeoutMs() const { return maxTimeTimeoutMs_; }
    // Takes effect when the timer starts next.
    void setMaxTimeTimeoutMs(int ms) { maxTimeTimeoutMs_ = ms; }

    // Asks for a refresh; refreshed() says when its result is in.
    Q_INVOKABLE void refreshData();
    // A row's value by field: the columns, "event_type_id", "is_in_hand", "is_issuance", "is_return", and the
    // ids "id" (the movement) and "keys_id" (the key), as text; invalid for a row that does not exist.
    Q_INVOKABLE QVariant value(int row, const QString& field) const;

    // Where the latest refresh spent its time: the reader's queries and row hashes, off the GUI thread, and
    // taking the result in, on it (without the views' own work).
    qint64 lastReadMs() const { return lastReadMs_; }
    qint64 lastApplyNs() const { return lastApplyNs_; }

signals:
    void cntAllChanged();
    void cntHandChanged();
    void cntMovedChanged();
    void cntZayavChanged();
    void isOnlyInHandChanged();
    void isOnlyOutdoorChanged();
    void newZayav();
    // A refresh's result is in: rows and counters are current.
    void refreshed();

private slots:
    void fill();
    void onReadDone(const KeyJournalReader::Snapshot& snapshot);

private:
    QList<QHash<QString, QVariant>> rows_;
    QTimer* timer_ = nullptr;
    QThread* thread_ = nullptr;
    KeyJournalReader* reader_ = nullptr;
    bool reading_ = false;
    bool readAgain_ = false;
    qint64 lastReadMs_ = 0;
    qint64 lastApplyNs_ = 0;
    const QStringList columnNames_ = KeyJournalReader::columnNames();
    bool isOnlyInHand_ = false;
    bool isOnlyOutdoor_ = false;
    int maxTimeTimeoutMs_ = 5000;
    int cntAll_ = 0;
    int cntHand_ = 0;
    int cntMoved_ = 0;
    int cntZayav_ = 0;
    QUuid currentZoneId_;
};

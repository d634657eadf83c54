#pragma once

#include "varobaseapiobject.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QUuid>
#include <QVariantList>

class QJsonArray;
class QTimer;

// Counts the people inside the workstation's building and keeps the counts current.
//
// Five statistics are asked of the HTTP API, never more than one request at a time: each need is a flag, and
// the request step sends the first flagged statistic in a fixed order; the next one goes out when the reply
// of the previous one has been read. Server notifications only set flags, so a burst of them costs at most
// one request per statistic. A failed request flags everything again and starts a 3000 ms timer that retries.
// When the server link comes back after a loss, everything is asked again: notifications of the gap are lost.
//
// Under a stream of notifications each statistic is asked at most once per 250 ms: a statistic asked less
// than that long ago waits (a single-shot timer wakes the request step when the first one is due), while a
// notification after a quiet spell is still asked for at once. The fixed order holds among the statistics
// that are due.
//
// Everything runs in the GUI thread; the mutex keeps the flags and the request kind consistent between the
// replies, the notifications, the timer and calls from QML. Change signals of the counts are emitted while
// the mutex is held: a receiver must not call back into refresh() or setNeedRefreshAll() synchronously.
class VaroClientLocationStatistic : public VaroBaseApiObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QUuid> statisticZoneIdList READ statisticZoneIdList WRITE setStatisticZoneIdList NOTIFY
                   statisticZoneIdListChanged)
    Q_PROPERTY(QUuid currentBuildingId READ currentBuildingId WRITE setCurrentBuildingId NOTIFY
                   currentBuildingIdChanged)
    Q_PROPERTY(int allClient READ allClient WRITE setAllClient NOTIFY allClientChanged)
    Q_PROPERTY(int studentCount READ studentCount WRITE setStudentCount NOTIFY studentCountChanged)
    Q_PROPERTY(int stuffCount READ stuffCount WRITE setStuffCount NOTIFY stuffCountChanged)
    Q_PROPERTY(int anotherCount READ anotherCount WRITE setAnotherCount NOTIFY anotherCountChanged)
    Q_PROPERTY(QDateTime lastClearTime READ lastClearTime WRITE setLastClearTime NOTIFY lastClearTimeChanged)
    Q_PROPERTY(int lastClearCount READ lastClearCount WRITE setLastClearCount NOTIFY lastClearCountChanged)
    Q_PROPERTY(
        int lastGroupsCount READ lastGroupsCount WRITE setLastGroupsCount NOTIFY lastGroupsCountChanged)
    Q_PROPERTY(int lastGroupsClientCount READ lastGroupsClientCount WRITE setLastGroupsClientCount NOTIFY
                   lastGroupsClientCountChanged)
    Q_PROPERTY(int allStuffCount READ allStuffCount WRITE setAllStuffCount NOTIFY allStuffCountChanged)
    Q_PROPERTY(
        int allStudentCount READ allStudentCount WRITE setAllStudentCount NOTIFY allStudentCountChanged)
    Q_PROPERTY(int allGuestCount READ allGuestCount WRITE setAllGuestCount NOTIFY allGuestCountChanged)
    Q_PROPERTY(
        int guestGroupCount READ guestGroupCount WRITE setGuestGroupCount NOTIFY guestGroupCountChanged)
    Q_PROPERTY(int tempGuestCardsCount READ tempGuestCardsCount WRITE setTempGuestCardsCount NOTIFY
                   tempGuestCardsCountChanged)
public:
    enum RequestType
    {
        NoRequest = 0,
        ClientCountRequest = 1,
        ClientInHouseRequest = 2,
        GuestGroupRequest = 3,
        TemporaryCardsRequest = 4,
        LastClearRequest = 5
    };
    Q_ENUM(RequestType)

    explicit VaroClientLocationStatistic(QObject* parent = nullptr);
    ~VaroClientLocationStatistic() override;

    QList<QUuid> statisticZoneIdList() const { return statisticZoneIdList_; }
    void setStatisticZoneIdList(const QList<QUuid>& statisticZoneIdList);
    QUuid currentBuildingId() const { return currentBuildingId_; }
    void setCurrentBuildingId(const QUuid& currentBuildingId);

    int allClient() const { return allClient_; }
    void setAllClient(int allClient);
    int studentCount() const { return studentCount_; }
    void setStudentCount(int studentCount);
    int stuffCount() const { return stuffCount_; }
    void setStuffCount(int stuffCount);
    int anotherCount() const { return anotherCount_; }
    void setAnotherCount(int anotherCount);
    QDateTime lastClearTime() const { return lastClearTime_; }
    void setLastClearTime(const QDateTime& lastClearTime);
    int lastClearCount() const { return lastClearCount_; }
    void setLastClearCount(int lastClearCount);
    int lastGroupsCount() const { return lastGroupsCount_; }
    void setLastGroupsCount(int lastGroupsCount);
    int lastGroupsClientCount() const { return lastGroupsClientCount_; }
    void setLastGroupsClientCount(int lastGroupsClientCount);
    int allStuffCount() const { return allStuffCount_; }
    void setAllStuffCount(int allStuffCount);
    int allStudentCount() const { return allStudentCount_; }
    void setAllStudentCount(int allStudentCount);
    int allGuestCount() const { return allGuestCount_; }
    void setAllGuestCount(int allGuestCount);
    int guestGroupCount() const { return guestGroupCount_; }
    void setGuestGroupCount(int guestGroupCount);
    int tempGuestCardsCount() const { return tempGuestCardsCount_; }
    void setTempGuestCardsCount(int tempGuestCardsCount);

    // True while any of the five statistics waits to be asked for.
    bool isNeedSendUpdate() const;

    Q_INVOKABLE QVariantList anotherClientTypeList() const { return anotherClientTypeList_; }
    Q_INVOKABLE QVariantList stuffTypeList() const { return stuffTypeList_; }
    Q_INVOKABLE QVariantList studentTypeList() const { return studentTypeList_; }
    Q_INVOKABLE QVariantList allClientTypeList() const { return allClientTypeList_; }
    Q_INVOKABLE QVariantList allGuestTypeList() const { return allGuestTypeList_; }

signals:
    void allClientChanged();
    void studentCountChanged();
    void stuffCountChanged();
    void anotherCountChanged();
    void lastCrearCountChanged();
    void lastClearTimeChanged();
    void lastClearCountChanged();
    void allStuffCountChanged();
    void allStudentCountChanged();
    void allGuestCountChanged();
    void guestGroupCountChanged();
    void tempGuestCardsCountChanged();
    void statisticZoneIdListChanged();
    void currentBuildingIdChanged();
    void lastGroupsCountChanged();
    void lastGroupsClientCountChanged();

public slots:
    // Asks for all five statistics again.
    void refresh();
    // Flags all five statistics without sending; the timer, a notification or a reply sends them.
    void setNeedRefreshAll();

protected:
    void processReply(const QJsonValue& reply, bool isError, const QString& text1,
                      const QString& text2) override;
    void processNotification(const QString& name, const QJsonObject& data) override;

private slots:
    void onLastErrorChanged();
    void onRefreshTimer();

private:
    // One of the five statistics: its request kind, the flag that asks for it, its API path segment, the
    // debug message when its request could not be sent, and the reader of its reply.
    struct Statistic
    {
        RequestType type;
        bool VaroClientLocationStatistic::*needFlag;
        const char* segment;
        const char* notSentMessage;
        void (VaroClientLocationStatistic::*read)(const QJsonArray& rows);
    };
    // The five statistics, in the order the request step asks for them.
    static const Statistic statistics[5];
    static const Statistic* statisticOf(RequestType type);

    void sendUpdateRequest();
    // Milliseconds until the statistic may be asked again; 0 when it may be asked now.
    qint64 msUntilDue(int index) const;
    void setAllNeedFlags();
    bool isInZones(const QUuid& id) const;
    // The sum of "cnt_client" over the rows whose zoneKey is one of the statistic zones.
    int clientsInZones(const QJsonArray& rows, const QString& zoneKey) const;
    static QJsonArray replyRows(const QJsonValue& reply);

    void readClientCount(const QJsonArray& rows);
    void readClientInHouse(const QJsonArray& rows);
    void readGuestGroup(const QJsonArray& rows);
    void readTemporaryCards(const QJsonArray& rows);
    void readLastClear(const QJsonArray& rows);

    QList<QUuid> statisticZoneIdList_;
    QUuid currentBuildingId_;
    int allClient_ = 0;
    int allGuestCount_ = 0;
    int studentCount_ = 0;
    int stuffCount_ = 0;
    int anotherCount_ = 0;
    int lastClearCount_ = 0;
    int lastGroupsCount_ = 0;
    int lastGroupsClientCount_ = 0;
    QDateTime lastClearTime_;
    int allStuffCount_ = 0;
    int allStudentCount_ = 0;
    int guestGroupCount_ = 0;
    int tempGuestCardsCount_ = 0;
    int inZonesClientCount_ = 0;
    QVariantList studentTypeList_;
    QVariantList stuffTypeList_;
    QVariantList allGuestTypeList_;
    QVariantList anotherClientTypeList_;
    QVariantList allClientTypeList_;
    QMutex mutex_;
    RequestType requestType_ = NoRequest;
    bool isNeedFeelClientCount_ = false;
    bool isNeedFeelClientInHouse_ = false;
    bool isNeedFeelGuestGroup_ = false;
    bool isNeedFeelTemporaryCards_ = false;
    bool isNeedFeelLastClear_ = false;
    bool isTemporaryCardsPending_ = false;
    QTimer* refreshTimer_ = nullptr;
    // When each statistic (by its place in the order) was last asked for, on sinceCreation_.
    QElapsedTimer sinceCreation_;
    qint64 lastSentMs_[5] = {-1, -1, -1, -1, -1};
    QTimer* dueTimer_ = nullptr;
};

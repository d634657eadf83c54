/*
 * Keeps people counts for a chosen set of zones up to date by reading five statistics from the
 * server, one request at a time. Server notifications, a socket reconnect, a changed zone list and
 * errors only raise "need" flags; sendUpdateRequest then picks the first flagged statistic that is
 * due, and processReply hands its rows to the matching reader and sends the next one until no flag
 * is left. The table of statistics ties each request type to its flag, URL segment and reader. The
 * flags are changed under mutex_, which sendUpdateRequest takes itself, so the code here releases
 * the lock before calling it.
 */
#include "varoclientlocationstatistic.h"

#include "propertysetter.h"
#include "variantops.h"
#include "varowebsocketconnection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTimer>

#include <iterator>

namespace {
// The constructor subscribes to these names and processNotification compares against them, so a
// new notification has to be added in both places. A "removed" notification is handled exactly
// like its "changed" partner, since the counts are read anew either way.
const QString clientChanged = QStringLiteral("client_changed");
const QString clientRemoved = QStringLiteral("client_removed");
const QString journalChanged = QStringLiteral("check_point_journal_changed");
const QString journalRemoved = QStringLiteral("check_point_journal_removed");
const QString visitHistoryChanged = QStringLiteral("client_visit_history_changed");
const QString visitHistoryRemoved = QStringLiteral("client_visit_history_removed");
const QString guestGroupsChanged = QStringLiteral("guest_groups_changed");
const QString guestGroupsRemoved = QStringLiteral("guest_groups_removed");

// Period of the retry timer that the first error starts.
constexpr int refreshIntervalMs = 3000;
// At most four requests per statistic and second while notifications keep coming.
constexpr qint64 minRequestIntervalMs = 250;
// Journal events of this type make processNotification ask for the guest groups, the temporary
// cards and the last clearing at once.
constexpr int buildingClearedEventType = 6;
constexpr int cardIdentityType = 1;

// Numbers may come as JSON numbers, booleans or numeric text; anything else counts as 0.
int intField(const QJsonObject& row, const QString& key)
{
    // A missing key gives an invalid variant and so 0. The readers rely on this: a row without
    // is_active, for example, is skipped by readClientCount because 0 is not 1.
    return row.value(key).toVariant().toInt();
}

QUuid uuidField(const QJsonObject& row, const QString& key)
{
    // Missing or malformed text gives a null id, not an error; the callers find such rows by
    // isNull() or by the id not being in the zone list.
    return QUuid::fromString(row.value(key).toString());
}

// A cast that yields an invalid variant reads as false.
bool flagField(const QJsonObject& row, const QString& key)
{
    return ks::variantops::castVariant(row.value(key).toVariant(), ks::FlagField, false, QString(), QString())
        .toBool();
}

// A value that cannot be cast gives an invalid QDateTime.
QDateTime dateTimeField(const QJsonObject& row, const QString& key)
{
    return ks::variantops::castVariant(row.value(key).toVariant(), ks::DateTimeField, false, QString(),
                                       QString())
        .toDateTime();
}

// Uses the list as a set: a type that occurs in several rows, say one for each zone, is stored
// once, in the order first seen.
void appendOnce(QVariantList& list, int type)
{
    if (!list.contains(QVariant(type)))
        list.append(type);
}
} // namespace

// The row order is the sending order when several flags are up. ClientCountRequest stands before
// ClientInHouseRequest because its reader fills anotherClientTypeList_, which readClientInHouse
// needs to recognise the "another" clients. The row index also selects the entry of lastSentMs_,
// so that array must have a place for each row added here.
const VaroClientLocationStatistic::Statistic VaroClientLocationStatistic::statistics[5] = {
    {ClientCountRequest, &VaroClientLocationStatistic::isNeedFeelClientCount_, "client_type",
     "Не получилось отправить запрос RequestType::ClientCountRequest поэтому не сбрасываем "
     "isNeedFeelClientCount_",
     &VaroClientLocationStatistic::readClientCount},
    {GuestGroupRequest, &VaroClientLocationStatistic::isNeedFeelGuestGroup_, "group_client_in_building",
     "Не получилось отправить запрос RequestType::GuestGroupRequest поэтому не сбрасываем "
     "isNeedFeelGuestGroup_",
     &VaroClientLocationStatistic::readGuestGroup},
    {TemporaryCardsRequest, &VaroClientLocationStatistic::isNeedFeelTemporaryCards_,
     "temporary_card_in_building",
     "Не получилось отправить запрос RequestType::TemporaryCardsRequest поэтому не сбрасываем "
     "isNeedFeelTemporaryCards_",
     &VaroClientLocationStatistic::readTemporaryCards},
    {ClientInHouseRequest, &VaroClientLocationStatistic::isNeedFeelClientInHouse_, "client_in_building",
     "Не получилось отправить запрос RequestType::ClientInHouseRequest поэтому не сбрасываем "
     "isNeedFeelClientInHouse_",
     &VaroClientLocationStatistic::readClientInHouse},
    {LastClearRequest, &VaroClientLocationStatistic::isNeedFeelLastClear_, "last_evacuation",
     "Не получилось отправить запрос RequestType::LastClearRequest поэтому не сбрасываем "
     "isNeedFeelLastClear_",
     &VaroClientLocationStatistic::readLastClear},
};

// Returns null for NoRequest, which has no row in the table; processReply uses this to notice a
// reply it did not ask for.
const VaroClientLocationStatistic::Statistic* VaroClientLocationStatistic::statisticOf(RequestType type)
{
    for (const Statistic& statistic : statistics) {
        if (statistic.type == type)
            return &statistic;
    }
    return nullptr;
}

// Fixes which client type ids count as students (8), staff (7) and guests (33). Keep the three
// lists disjoint: the readers test them with separate ifs, so an id in two lists would be added to
// two sums.
VaroClientLocationStatistic::VaroClientLocationStatistic(QObject* parent)
    : VaroBaseApiObject(parent)
    , studentTypeList_({8})
    , stuffTypeList_({7})
    , allGuestTypeList_({33})
{
    for (const QString& name :
         {clientChanged, clientRemoved, journalChanged, journalRemoved, visitHistoryChanged,
          visitHistoryRemoved, guestGroupsChanged, guestGroupsRemoved})
        subscribeToNotification(name);

    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, &VaroClientLocationStatistic::onRefreshTimer);
    // The clock behind lastSentMs_ and msUntilDue; it has to run before the first request is sent.
    sinceCreation_.start();
    // Fires once when the earliest flagged statistic becomes due. It is precise because a coarse
    // timer may fire some per cent early, when the statistic is still not due. If a request is out
    // at that moment nothing is lost: the flag stays up and the successful reply sends the next
    // request.
    dueTimer_ = new QTimer(this);
    dueTimer_->setSingleShot(true);
    dueTimer_->setTimerType(Qt::PreciseTimer);
    connect(dueTimer_, &QTimer::timeout, this, [this] {
        if (!isRequestActive())
            sendUpdateRequest();
    });
    // A failed statistic is asked for again by the timer rather than waiting for the next notification.
    connect(this, &VaroBaseApiObject::lastErrorChanged, this,
            &VaroClientLocationStatistic::onLastErrorChanged);
    // Notifications sent while the socket was down may not have arrived, so after a reconnect each
    // statistic is read again.
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::reconnected, this,
            &VaroClientLocationStatistic::refresh);
}

// Both timers are children of this object and are deleted with it.
VaroClientLocationStatistic::~VaroClientLocationStatistic()
{
    if (refreshTimer_->isActive())
        refreshTimer_->stop();
}

// The comparison depends on the order, so the same zones listed differently count as a change. The
// readers filter by the list as it is when the reply arrives, so the sums follow the new zones
// only once the refresh has been answered.
void VaroClientLocationStatistic::setStatisticZoneIdList(const QList<QUuid>& statisticZoneIdList)
{
    qDebug() << "statistic zones" << statisticZoneIdList;
    if (statisticZoneIdList_ == statisticZoneIdList)
        return;
    statisticZoneIdList_ = statisticZoneIdList;
    refresh();
    emit statisticZoneIdListChanged();
}

// Sends no request itself: readLastClear compares the rows with this id when the next
// "last_evacuation" reply is read.
void VaroClientLocationStatistic::setCurrentBuildingId(const QUuid& currentBuildingId)
{
    varo::setProperty(this, currentBuildingId_, currentBuildingId,
                      &VaroClientLocationStatistic::currentBuildingIdChanged);
}

void VaroClientLocationStatistic::setAllClient(int allClient)
{
    varo::setProperty(this, allClient_, allClient, &VaroClientLocationStatistic::allClientChanged);
}

void VaroClientLocationStatistic::setStudentCount(int studentCount)
{
    varo::setProperty(this, studentCount_, studentCount, &VaroClientLocationStatistic::studentCountChanged);
}

void VaroClientLocationStatistic::setStuffCount(int stuffCount)
{
    varo::setProperty(this, stuffCount_, stuffCount, &VaroClientLocationStatistic::stuffCountChanged);
}

void VaroClientLocationStatistic::setAnotherCount(int anotherCount)
{
    varo::setProperty(this, anotherCount_, anotherCount, &VaroClientLocationStatistic::anotherCountChanged);
}

void VaroClientLocationStatistic::setLastClearTime(const QDateTime& lastClearTime)
{
    varo::setProperty(this, lastClearTime_, lastClearTime,
                      &VaroClientLocationStatistic::lastClearTimeChanged);
}

void VaroClientLocationStatistic::setLastClearCount(int lastClearCount)
{
    varo::setProperty(this, lastClearCount_, lastClearCount,
                      &VaroClientLocationStatistic::lastClearCountChanged);
}

void VaroClientLocationStatistic::setLastGroupsCount(int lastGroupsCount)
{
    varo::setProperty(this, lastGroupsCount_, lastGroupsCount,
                      &VaroClientLocationStatistic::lastGroupsCountChanged);
}

void VaroClientLocationStatistic::setLastGroupsClientCount(int lastGroupsClientCount)
{
    varo::setProperty(this, lastGroupsClientCount_, lastGroupsClientCount,
                      &VaroClientLocationStatistic::lastGroupsClientCountChanged);
}

void VaroClientLocationStatistic::setAllStuffCount(int allStuffCount)
{
    varo::setProperty(this, allStuffCount_, allStuffCount,
                      &VaroClientLocationStatistic::allStuffCountChanged);
}

void VaroClientLocationStatistic::setAllStudentCount(int allStudentCount)
{
    varo::setProperty(this, allStudentCount_, allStudentCount,
                      &VaroClientLocationStatistic::allStudentCountChanged);
}

void VaroClientLocationStatistic::setAllGuestCount(int allGuestCount)
{
    varo::setProperty(this, allGuestCount_, allGuestCount,
                      &VaroClientLocationStatistic::allGuestCountChanged);
}

void VaroClientLocationStatistic::setGuestGroupCount(int guestGroupCount)
{
    varo::setProperty(this, guestGroupCount_, guestGroupCount,
                      &VaroClientLocationStatistic::guestGroupCountChanged);
}

void VaroClientLocationStatistic::setTempGuestCardsCount(int tempGuestCardsCount)
{
    varo::setProperty(this, tempGuestCardsCount_, tempGuestCardsCount,
                      &VaroClientLocationStatistic::tempGuestCardsCountChanged);
}

// Takes no lock itself, because processReply calls it while holding mutex_.
bool VaroClientLocationStatistic::isNeedSendUpdate() const
{
    for (const Statistic& statistic : statistics) {
        if (this->*statistic.needFlag)
            return true;
    }
    return false;
}

// Takes no lock itself; the callers hold mutex_.
void VaroClientLocationStatistic::setAllNeedFlags()
{
    for (const Statistic& statistic : statistics)
        this->*statistic.needFlag = true;
}

// Flags everything and starts the chain of requests. If a request is already out, its successful
// reply continues the chain, so nothing more is needed here.
void VaroClientLocationStatistic::refresh()
{
    qDebug() << "refresh";
    {
        QMutexLocker locker(&mutex_);
        setAllNeedFlags();
    }
    if (!isRequestActive())
        sendUpdateRequest();
}

// Unlike refresh(), this sends nothing: the flags wait for the next successful reply, notification
// or timer tick.
void VaroClientLocationStatistic::setNeedRefreshAll()
{
    QMutexLocker locker(&mutex_);
    setAllNeedFlags();
}

// Once started the timer keeps running until the object is destroyed; a tick with no flag up, or
// with a request still out, does nothing.
void VaroClientLocationStatistic::onRefreshTimer()
{
    if (isNeedSendUpdate() && !isRequestActive())
        sendUpdateRequest();
}

void VaroClientLocationStatistic::onLastErrorChanged()
{
    // The signal also comes when the error text is cleared, and that calls for no retry.
    if (lastError().isEmpty())
        return;
    {
        QMutexLocker locker(&mutex_);
        setAllNeedFlags();
    }
    // A running timer is left alone, because restarting it at each error would push the next retry
    // back by another 3 seconds.
    if (!refreshTimer_->isActive())
        refreshTimer_->start(refreshIntervalMs);
}

// Milliseconds until this statistic may be asked for again, 0 when it may go now. Sent at 1000, it
// has 1000 + 250 - 1100 = 150 ms to wait at 1100, and at 1300 the result of -50 is raised to 0. A
// negative entry means it has not been sent yet.
qint64 VaroClientLocationStatistic::msUntilDue(int index) const
{
    if (lastSentMs_[index] < 0)
        return 0;
    return qMax<qint64>(0, lastSentMs_[index] + minRequestIntervalMs - sinceCreation_.elapsed());
}

// Sends at most one request for each call. It walks the table for the first flagged statistic that
// is due, and passes over those asked for less than 250 ms ago while noting the shortest wait.
// Calling it with nothing flagged or with a request out is harmless.
void VaroClientLocationStatistic::sendUpdateRequest()
{
    QMutexLocker locker(&mutex_);
    if (isRequestActive()) {
        qDebug() << "Не получилось отправить запрос т.к. isRequestActive";
        return;
    }

    // -1 means that no flagged statistic is waiting; otherwise this is the smallest wait, so waits
    // of 150 and 40 give 40.
    qint64 nextDueMs = -1;
    for (int index = 0; index < int(std::size(statistics)); ++index) {
        const Statistic& statistic = statistics[index];
        if (!(this->*statistic.needFlag))
            continue;
        if (const qint64 waitMs = msUntilDue(index); waitMs > 0) {
            nextDueMs = nextDueMs < 0 ? waitMs : qMin(nextDueMs, waitMs);
            continue;
        }
        const QUrl url = createApiUrl(
            QStringList{QStringLiteral("statistic"), QString::fromLatin1(statistic.segment)}, {});
        if (sendGetRequest(url)) {
            // The flag drops when the request is sent, not when it is answered. A notification
            // that comes while the request is out raises it again, so the statistic is read once
            // more and a change made after the server counted is not missed.
            this->*statistic.needFlag = false;
            requestType_ = statistic.type;
            lastSentMs_[index] = sinceCreation_.elapsed();
        } else {
            qDebug().noquote() << QString::fromUtf8(statistic.notSentMessage);
        }
        // Ends the pass even if sending failed: the flag is then still up and a later trigger
        // tries again, without running through the other statistics now.
        return;
    }
    // Only statistics asked for a moment ago are flagged: the step runs again when the first one is due.
    if (nextDueMs >= 0 && (!dueTimer_->isActive() || dueTimer_->remainingTime() > nextDueMs))
        dueTimer_->start(int(nextDueMs));
}

// Relies on requestType_, set when the request was sent, to know which statistic the rows belong
// to, which works because only one request is out at a time.
void VaroClientLocationStatistic::processReply(const QJsonValue& reply, bool isError, const QString& text1,
                                               const QString& text2)
{
    if (isError) {
        qWarning() << "Ошибка при заполнении статистики по клиентам" << text1 << text2;
        // Flag the failed statistic again: while the server keeps failing with the same text the last error
        // does not change, and without this each statistic would be tried only once before being dropped.
        QMutexLocker locker(&mutex_);
        if (const Statistic* statistic = statisticOf(requestType_))
            this->*statistic->needFlag = true;
        // Does not send the next request from here, so a failing server is not asked again in a
        // tight loop; the retry timer or a notification goes on.
        return;
    }

    bool isNeedSend = false;
    {
        QMutexLocker locker(&mutex_);
        const Statistic* statistic = statisticOf(requestType_);
        if (!statistic) {
            qWarning() << "Пришел ответ, но нет информации что спрашивали." << reply;
            return;
        }
        (this->*statistic->read)(replyRows(reply));
        // Cleared so that a further reply without a request is reported instead of being read by
        // the wrong reader.
        requestType_ = NoRequest;
        isNeedSend = isNeedSendUpdate();
    }
    if (isNeedSend)
        sendUpdateRequest();
}

// Accepts a bare array or an object with the array under "result". Anything else gives an empty
// array, and the readers then set their counts to 0 rather than keep the old ones.
QJsonArray VaroClientLocationStatistic::replyRows(const QJsonValue& reply)
{
    if (reply.isObject())
        return reply.toObject().value(QLatin1String("result")).toArray();
    return reply.toArray();
}

bool VaroClientLocationStatistic::isInZones(const QUuid& id) const
{
    return statisticZoneIdList_.contains(id);
}

// Sums cnt_client over the rows whose zone is in the list: with only zone A chosen, rows A 4, B 2
// and A 1 give 5. An empty zone list gives 0.
int VaroClientLocationStatistic::clientsInZones(const QJsonArray& rows, const QString& zoneKey) const
{
    int sum = 0;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        if (isInZones(uuidField(row, zoneKey)))
            sum += intField(row, QStringLiteral("cnt_client"));
    }
    return sum;
}

// Totals of active clients by type, whatever their zone. Rows of type 8 with 10 and type 7 with 3
// set the student total to 10 and the staff total to 3; a row of type 12 with 4 enters no total,
// but 12 is remembered as an "another" type for readClientInHouse.
void VaroClientLocationStatistic::readClientCount(const QJsonArray& rows)
{
    anotherClientTypeList_.clear();
    allClientTypeList_.clear();
    int studentSum = 0;
    int stuffSum = 0;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const int type = intField(row, QStringLiteral("client_type_id"));
        const int active = intField(row, QStringLiteral("is_active"));
        const int count = intField(row, QStringLiteral("cnt_client"));
        if (type < 1 || active != 1 || count < 1)
            continue;
        appendOnce(allClientTypeList_, type);
        const QVariant typeValue(type);
        if (studentTypeList_.contains(typeValue))
            studentSum += count;
        if (stuffTypeList_.contains(typeValue))
            stuffSum += count;
        if (!studentTypeList_.contains(typeValue) && !stuffTypeList_.contains(typeValue) &&
            !allGuestTypeList_.contains(typeValue))
            appendOnce(anotherClientTypeList_, type);
    }
    setAllStuffCount(stuffSum);
    setAllStudentCount(studentSum);
}

// Splits the people present in the chosen zones by type. With 12 known as an "another" type, rows
// 8 x 20, 7 x 5, 33 x 2 and 12 x 3 give 20 students, 5 staff, 2 guests, 3 others and a zone total
// of 30. A type that readClientCount has not listed counts in the zone total only, so the parts
// may add up to less.
void VaroClientLocationStatistic::readClientInHouse(const QJsonArray& rows)
{
    int zoneTotal = 0;
    int guestSum = 0;
    int stuffSum = 0;
    int studentSum = 0;
    int anotherSum = 0;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const int type = intField(row, QStringLiteral("client_type_id"));
        const QUuid zone = uuidField(row, QStringLiteral("visit_zone_id"));
        const int count = intField(row, QStringLiteral("cnt_client"));
        if (!isInZones(zone))
            continue;
        zoneTotal += count;
        appendOnce(allClientTypeList_, type);
        const QVariant typeValue(type);
        if (studentTypeList_.contains(typeValue))
            studentSum += count;
        if (stuffTypeList_.contains(typeValue))
            stuffSum += count;
        if (allGuestTypeList_.contains(typeValue))
            guestSum += count;
        if (anotherClientTypeList_.contains(typeValue))
            anotherSum += count;
    }
    inZonesClientCount_ = zoneTotal;
    setAllGuestCount(guestSum);
    setStuffCount(stuffSum);
    setStudentCount(studentSum);
    setAnotherCount(anotherSum);
    // Guest groups are counted by a separate statistic: with 15 people in groups and 30 in the
    // zones this is 45. readGuestGroup does the same sum, so the total is right whichever of the
    // two replies comes last.
    setAllClient(guestGroupCount_ + inZonesClientCount_);
}

void VaroClientLocationStatistic::readGuestGroup(const QJsonArray& rows)
{
    // These rows carry a building id instead of a zone id, but are matched against the same list,
    // so a building's groups count only if its id is among the chosen zones.
    setGuestGroupCount(clientsInZones(rows, QStringLiteral("building_id")));
    setAllClient(guestGroupCount_ + inZonesClientCount_);
}

void VaroClientLocationStatistic::readTemporaryCards(const QJsonArray& rows)
{
    setTempGuestCardsCount(clientsInZones(rows, QStringLiteral("visit_zone_id")));
}

// Takes the first row of the current building and ignores later ones. Without such a row the
// counts become 0 and the time invalid, so figures of a previously chosen building do not stay on
// show.
void VaroClientLocationStatistic::readLastClear(const QJsonArray& rows)
{
    int clients = 0;
    int groups = 0;
    int groupClients = 0;
    QDateTime time;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        if (uuidField(row, QStringLiteral("zone_id")) != currentBuildingId_)
            continue;
        const QJsonObject additions = row.value(QLatin1String("addition_data")).toObject();
        clients = intField(additions, QStringLiteral("last_client_count"));
        groups = intField(additions, QStringLiteral("last_groups_count"));
        groupClients = intField(additions, QStringLiteral("last_groups_client_count"));
        time = dateTimeField(row, QStringLiteral("event_date"));
        break;
    }
    setLastGroupsCount(groups);
    setLastClearTime(time);
    setLastGroupsClientCount(groupClients);
    // People in groups are added to the single clients: 40 clients and 3 groups with 12 people
    // give 52, while the 3 and the 12 are also published on their own.
    setLastClearCount(clients + groupClients);
}

// Turns a notification into need flags and sends only if one was raised here.
// isTemporaryCardsPending_ carries state between notifications: a journal event sets it, and the
// visit history notification that follows turns it into a request for the temporary cards.
void VaroClientLocationStatistic::processNotification(const QString& name, const QJsonObject& data)
{
    bool isNeedSend = false;
    {
        QMutexLocker locker(&mutex_);
        if (name == clientChanged || name == clientRemoved) {
            isNeedFeelClientCount_ = true;
            isNeedSend = true;
        } else if (name == journalChanged || name == journalRemoved) {
            const int eventType = intField(data, QStringLiteral("check_point_event_type_id"));
            // Without an id the notification names no single journal row, so its event type is not
            // looked at and the groups and the last clearing are read again in any case.
            if (!data.contains(QLatin1String("id"))) {
                isNeedFeelGuestGroup_ = true;
                isNeedFeelLastClear_ = true;
                isTemporaryCardsPending_ = true;
                isNeedSend = true;
            } else if (eventType == buildingClearedEventType) {
                isNeedFeelGuestGroup_ = true;
                isNeedFeelTemporaryCards_ = true;
                isNeedFeelLastClear_ = true;
                // The cards are asked for now and, through this mark, once more when the visit
                // history follows.
                isTemporaryCardsPending_ = true;
                isNeedSend = true;
            } else if (data.contains(QLatin1String("identity_type_id")) &&
                       data.contains(QLatin1String("is_confirmed")) &&
                       data.contains(QLatin1String("client_id"))) {
                // A confirmed card passage: the temporary cards are asked for once the visit history has
                // caught up.
                if (flagField(data, QStringLiteral("is_confirmed")) &&
                    intField(data, QStringLiteral("identity_type_id")) == cardIdentityType &&
                    !uuidField(data, QStringLiteral("client_id")).isNull())
                    isTemporaryCardsPending_ = true;
            }
        } else if (name == visitHistoryChanged || name == visitHistoryRemoved) {
            // Without is_last_row it cannot be told which row changed, so both statistics are read
            // again, and the waiting mark is dropped because the cards are already covered.
            if (!data.contains(QLatin1String("is_last_row"))) {
                isNeedFeelClientInHouse_ = true;
                isNeedFeelTemporaryCards_ = true;
                isTemporaryCardsPending_ = false;
                isNeedSend = true;
            } else if (flagField(data, QStringLiteral("is_last_row"))) {
                // Only a change to the last row of a visit history leads to a new count; with the
                // flag false the notification is just logged.
                isNeedFeelClientInHouse_ = true;
                if (isTemporaryCardsPending_) {
                    isNeedFeelTemporaryCards_ = true;
                    isTemporaryCardsPending_ = false;
                }
                isNeedSend = true;
            } else {
                qDebug() << "Событие не подходит под обновление" << name << data;
            }
        } else if (name == guestGroupsChanged || name == guestGroupsRemoved) {
            isNeedFeelGuestGroup_ = true;
            isNeedSend = true;
        }
    }
    // If a request is out, this call only logs and returns; the raised flags are picked up when
    // that request is answered.
    if (isNeedSend)
        sendUpdateRequest();
}

/*
 * Runs a key desk: it holds the pending claims, the people found, their keys and the exit
 * announcements, and hands the slow database work to a worker thread. Each piece of that work goes
 * through post(), which runs one function in the worker's thread and passes its result to another
 * in this object's thread, so the lists are changed here alone. A timer drives refresh(), which
 * reads the claims and reports the new ones. The guard's decisions meet in write(), which
 * refreshes again whatever the outcome.
 */
#include "keydeskobject.h"

#include "keydeskqueries.h"
#include "keydeskworker.h"
#include "keyjournalmodel.h"
#include "keyphotoimageprovider.h"
#include "outputmonitoringthread.h"
#include "propertysetter.h"

#include <QDebug>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

namespace {
// Text that is not a UUID, an empty one included, gives a null id rather than an error.
QUuid uuid(const QString& text)
{
    return QUuid::fromString(text);
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}
} // namespace

KeyDeskObject::KeyDeskObject(const QUuid& buildingId, QObject* parent)
    : QObject(parent)
    , buildingId_(buildingId)
    , journal_(new KeyJournalModel(this))
    , thread_(new QThread(this))
    , worker_(new KeyDeskWorker)
    , monitor_(new OutputMonitoringThread(this))
    , timer_(new QTimer(this))
{
    journal_->setCurrentZoneId(buildingId_);
    journal_->setIsOnlyInHand(true);
    monitor_->setCurrentZoneId(buildingId_);
    // The worker is created without a parent because Qt refuses to move an object that has one to
    // another thread. The destructor therefore deletes it by hand.
    worker_->moveToThread(thread_);
    // QThread emits finished from the ending thread itself, so the direct connection runs close()
    // there, before wait() returns in the destructor.
    connect(thread_, &QThread::finished, worker_, &KeyDeskWorker::close, Qt::DirectConnection);
    thread_->setObjectName(QStringLiteral("key desk"));
    thread_->start();
    connect(timer_, &QTimer::timeout, this, &KeyDeskObject::refresh);
    // Emitted in the monitor's thread.
    connect(monitor_, &OutputMonitoringThread::newOtputPeople, this, &KeyDeskObject::onExitAnnounced,
            Qt::QueuedConnection);
}

// The waits are bounded by the statements' time-outs (the legacy query's too).
KeyDeskObject::~KeyDeskObject()
{
    monitor_->stopMonitoring();
    thread_->quit();
    // The work in progress uses this object to send its result back, so the thread must have ended
    // before the members go. After that no thread runs the worker, and it can be deleted from
    // here.
    thread_->wait();
    delete worker_;
}

void KeyDeskObject::setGuardId(const QUuid& value)
{
    varo::setProperty(this, guardId_, value, &KeyDeskObject::guardIdChanged);
}

void KeyDeskObject::setPhotoProvider(KeyPhotoImageProvider* provider)
{
    photos_ = provider;
}

// Zero or negative periods count as 1. With 30 seconds and 5 minutes the timer gets 30000 ms and
// the monitor 300 s. The first refresh comes at once, not after the first period.
void KeyDeskObject::start(int refreshSeconds, int monitorMinutes)
{
    journal_->setMaxTimeTimeoutMs(qMax(1, refreshSeconds) * 1000);
    timer_->start(qMax(1, refreshSeconds) * 1000);
    monitor_->setTimeout(qMax(1, monitorMinutes) * 60);
    monitor_->startMonitoring();
    qInfo().noquote() << "key desk: building" << idText(buildingId_) << "refresh every" << refreshSeconds
                      << "s, exit monitor every" << monitorMinutes << "min";
    refresh();
}

// work runs in the worker's thread, so it must capture copies and use the database it is given,
// never this object's members. done runs in this object's thread and may change them. Work is
// queued in the order it was posted, one piece at a time.
template <typename Work, typename Done>
void KeyDeskObject::post(Work work, Done done, bool isGuardWork)
{
    // Guard work counts as busy from the moment it is queued, not from when the worker reaches it.
    // The periodic reading passes false, so it does not flicker the busy state.
    if (isGuardWork)
        setBusy(1);
    QMetaObject::invokeMethod(worker_, [this, worker = worker_, work, done, isGuardWork] {
        auto result = work(worker->database());
        // With this object as the context, Qt drops the queued call if the object is destroyed
        // before it is delivered.
        QMetaObject::invokeMethod(
            this,
            [this, done, result, isGuardWork] {
                if (isGuardWork)
                    setBusy(-1);
                done(result);
            },
            Qt::QueuedConnection);
    });
}

// A counter rather than a flag, since pieces of work may overlap: two give 1, 2, 1, 0, and the
// signal goes out just when busy() changes its answer.
void KeyDeskObject::setBusy(int delta)
{
    const bool was = busy();
    busy_ += delta;
    if (busy() != was)
        emit busyChanged();
}

void KeyDeskObject::refresh()
{
    journal_->refreshData();
    // A read still under way is not joined by a second, so a slow database does not pile up a read
    // for every tick. The journal above is refreshed all the same.
    if (readingClaims_)
        return;
    readingClaims_ = true;
    const QUuid building = buildingId_;
    QPointer<KeyPhotoImageProvider> photos = photos_;
    // Photo ids of the claims now shown; their portraits were handed to the provider earlier and
    // are not read again.
    QSet<QString> known;
    if (photos_) {
        for (const QVariant& claim : std::as_const(claims_))
            known.insert(claim.toMap().value(QStringLiteral("photoId")).toString());
    }
    post(
        [building, known](const QSqlDatabase& db) {
            bool ok = false;
            QVariantList claims = KeyDeskQueries::pendingClaims(db, building, &ok);
            // The portraits of new claimants come along, read in this thread.
            QVariantMap photos;
            for (const QVariant& claim : std::as_const(claims)) {
                const QString photoId = claim.toMap().value(QStringLiteral("photoId")).toString();
                // The last condition reads a portrait once when one person has several new claims.
                if (!photoId.isEmpty() && !known.contains(photoId) && !photos.contains(photoId))
                    photos.insert(photoId, KeyDeskQueries::photo(db, uuid(photoId)));
            }
            // The three results travel by position: claims, success flag, portraits. The reader
            // below takes them by the same indexes.
            return QVariantList{claims, ok, photos};
        },
        [this](const QVariantList& result) {
            readingClaims_ = false;
            const QVariantMap photos = result.at(2).toMap();
            // The portraits go in before onClaims() announces the list, so that a view reacting to
            // claimsChanged finds them there.
            if (photos_) {
                for (auto it = photos.cbegin(); it != photos.cend(); ++it)
                    photos_->insert(it.key(), it.value().toByteArray());
            }
            onClaims(result.at(0).toList(), result.at(1).toBool());
        },
        false);
}

// Compares the claims with those of the last good read to find the new ones. The first good read
// just sets the base: after A and B nothing is announced, and if B and C follow, C is.
void KeyDeskObject::onClaims(const QVariantList& claims, bool ok)
{
    if (!ok)
        return; // the queue stays as it was; the failure is logged
    QSet<QString> ids;
    QStringList fresh;
    for (const QVariant& value : claims) {
        const QVariantMap claim = value.toMap();
        const QString id = claim.value(QStringLiteral("journalId")).toString();
        ids.insert(id);
        if (claimsRead_ && !knownClaims_.contains(id))
            fresh.append(tr("%1 — %2").arg(claim.value(QStringLiteral("fio")).toString(),
                                           claim.value(QStringLiteral("room")).toString()));
    }
    // Replaced, not merged: a claim that left the list and came back is announced again.
    knownClaims_ = ids;
    claimsRead_ = true;
    // An unchanged list is not signalled, so views are not rebuilt on every tick.
    if (claims_ != claims) {
        claims_ = claims;
        emit claimsChanged();
    }
    if (!fresh.isEmpty()) {
        qInfo().noquote() << "key desk:" << fresh.size() << "new claim(s)";
        emit newClaim(fresh.join(QLatin1Char('\n')));
    }
}

// The gate for the guard's actions. A refusal also emits actionFinished, so callers simply return.
bool KeyDeskObject::mayAct()
{
    if (!guardId_.isNull())
        return true;
    qWarning() << "key desk: an action without a signed-in guard was refused";
    emit actionFinished(false, tr("Войдите в систему"));
    return false;
}

void KeyDeskObject::grant(const QString& journalId, const QString& keyId)
{
    write(Action::Grant, {journalId, keyId});
}

void KeyDeskObject::cancel(const QString& journalId, const QString& keyId)
{
    write(Action::Cancel, {journalId, keyId});
}

void KeyDeskObject::issue(const QString& keyId, const QString& clientId, const QString& lastJournalId)
{
    write(Action::Issue, {keyId, clientId, lastJournalId});
}

void KeyDeskObject::takeBack(const QString& journalId)
{
    write(Action::TakeBack, {journalId});
}

// The ids are positional and differ by action: journal and key for a claim, key, client and last
// journal entry for an issue, the journal entry alone for a return.
void KeyDeskObject::write(Action action, const QStringList& ids)
{
    if (!mayAct())
        return;
    // Copied now, so the record names the guard who acted even if another signs in before the
    // worker gets to it.
    const QUuid guard = guardId_;
    // Indexed by the action's number, as is the list of messages below; a new action needs an
    // entry in both, at the matching place.
    static const char* const names[] = {"granted claim", "cancelled claim", "issued key", "took back"};
    const char* name = names[int(action)];
    qInfo().noquote() << "key desk: guard" << idText(guard) << name << ids.join(QLatin1Char(' '));
    post(
        [action, ids, guard](const QSqlDatabase& db) {
            switch (action) {
            case Action::Grant:
            case Action::Cancel:
                return KeyDeskQueries::decide(db, uuid(ids.at(0)), uuid(ids.at(1)), guard,
                                              action == Action::Grant);
            case Action::Issue:
                return KeyDeskQueries::issue(db, uuid(ids.at(0)), uuid(ids.at(1)), guard, uuid(ids.at(2)));
            case Action::TakeBack:
                return KeyDeskQueries::takeBack(db, uuid(ids.at(0)), guard);
            }
            return false;
        },
        [this, action, name, ids](bool ok) {
            qInfo().noquote() << "key desk:" << name << ids.join(QLatin1Char(' '))
                              << (ok ? "written" : "refused");
            static const char* const done[] = {QT_TR_NOOP("Ключ выдан по заявке"),
                                               QT_TR_NOOP("Заявка отменена"), QT_TR_NOOP("Ключ выдан"),
                                               QT_TR_NOOP("Ключ принят")};
            const QString text =
                ok ? tr(done[int(action)])
                   : tr("Не сделано: данные изменились или недоступны. Списки обновлены, проверьте ещё раз.");
            // The keys listed for the person were read before this issue and no longer hold, so
            // they are dropped.
            if (ok && action == Action::Issue) {
                keys_.clear();
                emit keysChanged();
            }
            emit actionFinished(ok, text);
            // Done after a refusal too, since the message tells the guard the lists were renewed.
            refresh();
        });
}

void KeyDeskObject::findPeople(const QString& surname)
{
    if (!mayAct())
        return;
    // A blank surname empties both lists without asking the database.
    if (surname.trimmed().isEmpty()) {
        clearPeople();
        return;
    }
    post(
        [surname](const QSqlDatabase& db) {
            bool ok = false;
            return KeyDeskQueries::findPeople(db, surname, &ok);
        },
        [this](const QVariantList& found) {
            people_ = found;
            emit peopleChanged();
        });
}

void KeyDeskObject::findByCard(qlonglong cardUid)
{
    if (!mayAct())
        return;
    post(
        [cardUid](const QSqlDatabase& db) {
            bool ok = false;
            return KeyDeskQueries::findByCard(db, cardUid, &ok);
        },
        [this](const QVariantList& found) {
            people_ = found;
            emit peopleChanged();
            // One match goes straight on to that person's keys; with several the guard has to
            // choose.
            if (found.isEmpty())
                emit actionFinished(false, tr("Карта не найдена"));
            else if (found.size() == 1)
                choosePerson(found.first().toMap().value(QStringLiteral("clientId")).toString());
        });
}

void KeyDeskObject::choosePerson(const QString& clientId)
{
    if (!mayAct())
        return;
    const QUuid building = buildingId_;
    const QUuid client = uuid(clientId);
    post(
        [client, building](const QSqlDatabase& db) {
            bool ok = false;
            return KeyDeskQueries::keysForClient(db, client, building, &ok);
        },
        [this](const QVariantList& found) {
            keys_ = found;
            emit keysChanged();
        });
}

void KeyDeskObject::clearPeople()
{
    people_.clear();
    keys_.clear();
    emit peopleChanged();
    emit keysChanged();
}

// Each announcement is kept until a guard acknowledges it.
void KeyDeskObject::onExitAnnounced(const QString& text)
{
    qInfo() << "key desk: the exit monitor announced" << text.count(QLatin1Char('\n')) << "line(s)";
    announcements_.append(text);
    emit announcementsChanged();
    emit exitAnnounced(text);
}

void KeyDeskObject::acknowledge(int index)
{
    if (!mayAct() || index < 0 || index >= announcements_.size())
        return;
    qInfo().noquote() << "key desk: guard" << idText(guardId_) << "acknowledged an exit announcement";
    // Later announcements move down by one, so an index a view held before this no longer fits:
    // after removing 0, the former 1 is 0.
    announcements_.removeAt(index);
    emit announcementsChanged();
}

void KeyDeskObject::checkExits()
{
    if (!monitor_->isRunning())
        monitor_->start(QThread::InheritPriority);
}

#pragma once

#include "keyjournalmodel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

class KeyDeskWorker;
class KeyPhotoImageProvider;
class OutputMonitoringThread;
class QThread;
class QTimer;

// The key desk of one building: the keys in hand (journal, a KeyJournalModel showing keys in hand, or only
// those out of the building), the queue of open claims with the claimant's portrait, the exit monitor's
// announcements until the guard acknowledges them, and the guard's work: grant or cancel a claim, issue a
// key to a person who may take its room (found by surname or card), take a key back.
//
// Every read and write runs in the desk's own thread (KeyDeskWorker, KeyDeskQueries); the GUI thread only
// takes results in. Each action is the signed-in guard's (guardId; none: refused) and is logged with the
// guard's and the rows' ids; actionFinished() says how it went, and the lists are read again after it.
// newClaim() is emitted for a claim that was not in the queue before (not at the first reading).
class KeyDeskObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(KeyJournalModel* journal READ journal CONSTANT)
    Q_PROPERTY(QVariantList claims READ claims NOTIFY claimsChanged)
    Q_PROPERTY(QVariantList people READ people NOTIFY peopleChanged)
    Q_PROPERTY(QVariantList keys READ keys NOTIFY keysChanged)
    Q_PROPERTY(QStringList announcements READ announcements NOTIFY announcementsChanged)
    Q_PROPERTY(QUuid guardId READ guardId WRITE setGuardId NOTIFY guardIdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit KeyDeskObject(const QUuid& buildingId, QObject* parent = nullptr);
    ~KeyDeskObject() override;

    QUuid buildingId() const { return buildingId_; }
    KeyJournalModel* journal() const { return journal_; }
    QVariantList claims() const { return claims_; }
    QVariantList people() const { return people_; }
    QVariantList keys() const { return keys_; }
    QStringList announcements() const { return announcements_; }
    QUuid guardId() const { return guardId_; }
    void setGuardId(const QUuid& value);
    bool busy() const { return busy_ > 0; }

    // Where the portraits go; the engine owns the provider.
    void setPhotoProvider(KeyPhotoImageProvider* provider);
    // Reads every refreshSeconds, the exit monitor every monitorMinutes; both start here.
    void start(int refreshSeconds, int monitorMinutes);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void grant(const QString& journalId, const QString& keyId);
    Q_INVOKABLE void cancel(const QString& journalId, const QString& keyId);
    Q_INVOKABLE void findPeople(const QString& surname);
    Q_INVOKABLE void findByCard(qlonglong cardUid);
    // The keys the person may take, on the board now.
    Q_INVOKABLE void choosePerson(const QString& clientId);
    Q_INVOKABLE void clearPeople();
    Q_INVOKABLE void issue(const QString& keyId, const QString& clientId, const QString& lastJournalId);
    // journalId: the in-hand movement of the key as the journal lists it.
    Q_INVOKABLE void takeBack(const QString& journalId);
    Q_INVOKABLE void acknowledge(int index);
    // An exit monitor pass now, unless one is running.
    Q_INVOKABLE void checkExits();

signals:
    void claimsChanged();
    void peopleChanged();
    void keysChanged();
    void announcementsChanged();
    void guardIdChanged();
    void busyChanged();
    void newClaim(QString text);
    void exitAnnounced(QString text);
    void actionFinished(bool isOk, QString text);

private:
    enum class Action
    {
        Grant,
        Cancel,
        Issue,
        TakeBack
    };

    bool mayAct();
    // Runs work in the desk's thread; done runs here afterwards with its result. The guard's work makes the
    // desk busy until it is done; the periodic reading does not, or the desk's buttons would go grey at every
    // reading and a press then would be lost.
    template <typename Work, typename Done>
    void post(Work work, Done done, bool isGuardWork = true);
    void write(Action action, const QStringList& ids);
    void onClaims(const QVariantList& claims, bool ok);
    void onExitAnnounced(const QString& text);
    void setBusy(int delta);

    QUuid buildingId_;
    QUuid guardId_;
    KeyJournalModel* journal_ = nullptr;
    QThread* thread_ = nullptr;
    KeyDeskWorker* worker_ = nullptr;
    OutputMonitoringThread* monitor_ = nullptr;
    QTimer* timer_ = nullptr;
    QPointer<KeyPhotoImageProvider> photos_;
    QVariantList claims_;
    QVariantList people_;
    QVariantList keys_;
    QStringList announcements_;
    QSet<QString> knownClaims_;
    bool claimsRead_ = false;
    bool readingClaims_ = false;
    int busy_ = 0;
};

#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

// One pending key claim (journal event type 2) and the guard's decision on it: saveClaim() writes event 3
// (key granted), cancelClaim() event 7. Setting journalId or keyId loads the claim: the claimant's full name,
// the room, the key's message, and the claimant's photo cached as "<cache>/photo/<photo id>.png" (the local
// setting main/local_cash_path, default this user's own cache folder; a photo folder made here is this user's
// alone); a cached photo is used as it is. Works on the shared connection (RyDbConnect::getConnection()) on
// the GUI thread; failures are logged.
// A grant hands the key to the claimant; a cancellation leaves it where it is.
class KeyClaimObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant journalId READ journalId WRITE setJournalId NOTIFY journalIdChanged)
    Q_PROPERTY(QVariant keyId READ keyId WRITE setKeyId NOTIFY keyIdChanged)
    Q_PROPERTY(QString fullFio READ fullFio WRITE setFullFio NOTIFY fullFioChanged)
    Q_PROPERTY(QString keyName READ keyName WRITE setKeyName NOTIFY keyNameChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(QVariant vezudedeId READ vezudedeId WRITE setVezudedeId NOTIFY vezudedeIdChanged)
    Q_PROPERTY(QVariant roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(QVariant clientId READ clientId WRITE setClientId NOTIFY clientIdChanged)
    Q_PROPERTY(QString photoPath READ photoPath WRITE setPhotoPath NOTIFY photoPathChanged)
    Q_PROPERTY(QUrl photoUrl READ photoUrl WRITE setPhotoUrl NOTIFY photoUrlChanged)

public:
    explicit KeyClaimObject(QObject* parent = nullptr);

    QVariant journalId() const { return journalId_; }
    void setJournalId(const QVariant& value);
    QVariant keyId() const { return keyId_; }
    void setKeyId(const QVariant& value);
    QString fullFio() const { return fullFio_; }
    void setFullFio(const QString& value);
    QString keyName() const { return keyName_; }
    void setKeyName(const QString& value);
    QString message() const { return message_; }
    void setMessage(const QString& value);
    QVariant vezudedeId() const { return vezudedeId_; }
    void setVezudedeId(const QVariant& value);
    QVariant roomId() const { return roomId_; }
    void setRoomId(const QVariant& value);
    QVariant clientId() const { return clientId_; }
    void setClientId(const QVariant& value);
    QString photoPath() const { return photoPath_; }
    void setPhotoPath(const QString& value);
    QUrl photoUrl() const { return photoUrl_; }
    void setPhotoUrl(const QUrl& value);

    // True when the decision was written. A claim is decided once: the database refuses a second decision
    // (logged at warning level), and a decided claim no longer loads.
    Q_INVOKABLE bool saveClaim();
    Q_INVOKABLE bool cancelClaim();

signals:
    void journalIdChanged();
    void keyIdChanged();
    void fullFioChanged();
    void keyNameChanged();
    void messageChanged();
    void vezudedeIdChanged();
    void roomIdChanged();
    void clientIdChanged();
    void photoPathChanged();
    void photoUrlChanged();

private:
    void fill();
    void fillPhoto(const QUuid& photoId);
    bool writeDecision(int eventType, const char* failurePrefix);

    QVariant journalId_;
    QVariant keyId_;
    QVariant vezudedeId_;
    QString fullFio_;
    QString keyName_;
    QString message_;
    QString photoPath_;
    QUrl photoUrl_;
    QVariant roomId_;
    QVariant clientId_;
};

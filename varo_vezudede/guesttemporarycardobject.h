#pragma once

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUuid>

class ApiLatestRequest;
class QNetworkReply;

// Takes a temporary pass card back from the guest it was issued to, so that it can be issued again.
//
// removeClientTemporaryCard() refuses a missing issue record or card number at once; otherwise it posts
// "remove_guest_temporary_card" and the server's verdict comes as saved(). Only the latest withdrawal's
// answer counts; a request that gets no answer in time fails through saved(false, …) like any other failure.
// GUI thread only.
class GuestTemporaryCardObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid vezudedeId READ vezudedeId WRITE setVezudedeId NOTIFY vezudedeIdChanged)
    Q_PROPERTY(QUuid buildingId READ buildingId WRITE setBuildingId NOTIFY buildingIdChanged)
public:
    explicit GuestTemporaryCardObject(QObject* parent = nullptr);
    ~GuestTemporaryCardObject() override;

    QUuid vezudedeId() const { return vezudedeId_; }
    void setVezudedeId(const QUuid& vezudedeId);
    QUuid buildingId() const { return buildingId_; }
    void setBuildingId(const QUuid& buildingId);

    // temporaryCardUid: the issue record of the pass list; cardUid: the card held to the reader or typed.
    Q_INVOKABLE bool removeClientTemporaryCard(const QUuid& temporaryCardUid, const QString& cardUid);

signals:
    void vezudedeIdChanged();
    void buildingIdChanged();
    void saved(bool isOk, QString errorText);

private slots:
    void onReplyFinished(QNetworkReply* reply);
    void onSslErrors(QNetworkReply* reply, QList<QSslError> errors);

private:
    ApiLatestRequest* request_;
    QUuid vezudedeId_;
    QUuid buildingId_;
};

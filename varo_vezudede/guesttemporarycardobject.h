#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUuid>

class ApiLatestRequest;
class QNetworkReply;

// Takes a temporary pass card back from the guest it was issued to, so that it can be issued again.
//
// removeClientTemporaryCard() refuses a missing issue record or card number at once, and a second withdrawal
// while one is out (busy); otherwise it posts "remove_guest_temporary_card" (a write) and the server's
// verdict comes as saved(). When the write's bound passes without an answer the pass list row is read: a
// closed pass is the success, an open one a failure; only when that read cannot tell either does saved(false,
// …) say that the outcome is unknown, and the next try of the same pass reads the row first. GUI thread only.
class GuestTemporaryCardObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid vezudedeId READ vezudedeId WRITE setVezudedeId NOTIFY vezudedeIdChanged)
    Q_PROPERTY(QUuid buildingId READ buildingId WRITE setBuildingId NOTIFY buildingIdChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString waitText READ waitText NOTIFY waitTextChanged)
public:
    explicit GuestTemporaryCardObject(QObject* parent = nullptr);
    ~GuestTemporaryCardObject() override;

    QUuid vezudedeId() const { return vezudedeId_; }
    void setVezudedeId(const QUuid& vezudedeId);
    QUuid buildingId() const { return buildingId_; }
    void setBuildingId(const QUuid& buildingId);

    bool isBusy() const;
    QString waitText() const;

    // temporaryCardUid: the issue record of the pass list; cardUid: the card held to the reader or typed.
    Q_INVOKABLE bool removeClientTemporaryCard(const QUuid& temporaryCardUid, const QString& cardUid);

signals:
    void vezudedeIdChanged();
    void buildingIdChanged();
    void saved(bool isOk, QString errorText);
    void busyChanged();
    void waitTextChanged();

private slots:
    void onReplyFinished(QNetworkReply* reply);
    void onSslErrors(QNetworkReply* reply, QList<QSslError> errors);

private:
    enum class Step
    {
        Withdrawal,
        // Reading the pass after a withdrawal without an answer; `then send` when it is a retry's first step.
        Settle,
        SettleThenSend
    };
    bool sendWithdrawal();
    bool readPass(Step step);
    void onPassRead(QNetworkReply* reply);
    static QString unknownOutcomeText();

    ApiLatestRequest* request_;
    Step step_ = Step::Withdrawal;
    QJsonObject params_;
    // The pass whose withdrawal has an unknown outcome, if any.
    QUuid unsettledPass_;
    QUuid vezudedeId_;
    QUuid buildingId_;
};

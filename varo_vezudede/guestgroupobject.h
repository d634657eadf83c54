#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QUuid>

class ApiLatestRequest;
class QNetworkReply;
class VaroWebSocketNotifyWatcher;

// Lets an organised group of guests in through a checkpoint and out again.
//
// Each step (load, start/stop entry, start/stop exit) is one HTTP request; the state moves only when its
// answer arrives without error, and only the latest request's answer counts. A step is a write: while it is
// out (busy) no other step starts. When its bound passes without an answer the group record is read, and the
// group's recorded event says whether the step was done; only when that read cannot tell either does the
// guard get a text that the outcome is unknown, and the next try of that step reads the record first. Every
// refusal and failure is reported as saved(false, text) and held in lastError. Once an entry or
// exit has started, "check_point_journal_changed" notifications of this group raise the turnstile counts
// (never lower them) and event 19 / 20 end the entry / exit. GUI thread only.
class GuestGroupObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GuestGroupState groupState READ groupState WRITE setGroupState NOTIFY groupStateChanged)
    Q_PROPERTY(QString stateText READ stateText WRITE setStateText NOTIFY stateTextChanged)
    Q_PROPERTY(QUuid vezudedeId READ vezudedeId WRITE setVezudedeId NOTIFY vezudedeIdChanged)
    Q_PROPERTY(QUuid buildingId READ buildingId WRITE setBuildingId NOTIFY buildingIdChanged)
    Q_PROPERTY(QUuid guestGroupId READ guestGroupId WRITE setGuestGroupId NOTIFY guestGroupIdChanged)
    Q_PROPERTY(QUuid guestVisitPurposeId READ guestVisitPurposeId WRITE setGuestVisitPurposeId NOTIFY
                   guestVisitPurposeIdChanged)
    Q_PROPERTY(QUuid responsibleId READ responsibleId WRITE setResponsibleId NOTIFY responsibleIdChanged)
    // The names a loaded group's record gives with its purpose and responsible (empty when it gives none),
    // for a dialog whose reference lists do not hold them.
    Q_PROPERTY(QString guestVisitPurposeName READ guestVisitPurposeName NOTIFY guestVisitPurposeNameChanged)
    Q_PROPERTY(QString responsibleName READ responsibleName NOTIFY responsibleNameChanged)
    Q_PROPERTY(int guestCount READ guestCount WRITE setGuestCount NOTIFY guestCountChanged)
    Q_PROPERTY(
        QDateTime createdDateTime READ createdDateTime WRITE setCreatedDateTime NOTIFY createdDateTimeChanged)
    Q_PROPERTY(
        QDateTime enterEventTime READ enterEventTime WRITE setEnterEventTime NOTIFY enterEventTimeChanged)
    Q_PROPERTY(QDateTime exitEventTime READ exitEventTime WRITE setExitEventTime NOTIFY exitEventTimeChanged)
    Q_PROPERTY(QUuid checkPointId READ checkPointId WRITE setCheckPointId NOTIFY checkPointIdChanged)
    Q_PROPERTY(int realCount READ realCount WRITE setRealCount NOTIFY realCountChanged)
    Q_PROPERTY(int realExitCount READ realExitCount WRITE setRealExitCount NOTIFY realExitCountChanged)
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString waitText READ waitText NOTIFY waitTextChanged)
public:
    enum GuestGroupState
    {
        GroupClear = 0,
        GroupFill = 1,
        GroupStartEnter = 2,
        GroupEndEnter = 3,
        GroupStartExit = 4,
        GroupEndExit = 5,
        GroupRestartEnter = 6,
        GroupRestartExit = 7
    };
    Q_ENUM(GuestGroupState)

    // The installation's checkpoint events of a guest group.
    enum GroupEventType
    {
        EnterStartedEvent = 17,
        ExitStartedEvent = 18,
        EnterEndedEvent = 19,
        ExitEndedEvent = 20
    };

    explicit GuestGroupObject(QObject* parent = nullptr);
    ~GuestGroupObject() override;

    GuestGroupState groupState() const { return groupState_; }
    void setGroupState(GuestGroupState state);
    QString stateText() const { return stateText_; }
    void setStateText(const QString& stateText);
    QUuid vezudedeId() const { return vezudedeId_; }
    void setVezudedeId(const QUuid& id);
    QUuid buildingId() const { return buildingId_; }
    void setBuildingId(const QUuid& id);
    QUuid guestGroupId() const { return guestGroupId_; }
    void setGuestGroupId(const QUuid& id);
    QUuid guestVisitPurposeId() const { return guestVisitPurposeId_; }
    void setGuestVisitPurposeId(const QUuid& id);
    QUuid responsibleId() const { return responsibleId_; }
    void setResponsibleId(const QUuid& id);
    QString guestVisitPurposeName() const { return guestVisitPurposeName_; }
    QString responsibleName() const { return responsibleName_; }
    int guestCount() const { return guestCount_; }
    void setGuestCount(int count);
    QDateTime createdDateTime() const { return createdDateTime_; }
    void setCreatedDateTime(const QDateTime& time);
    QDateTime enterEventTime() const { return enterEventTime_; }
    void setEnterEventTime(const QDateTime& time);
    QDateTime exitEventTime() const { return exitEventTime_; }
    void setExitEventTime(const QDateTime& time);
    QUuid checkPointId() const { return checkPointId_; }
    void setCheckPointId(const QUuid& id);
    int realCount() const { return realCount_; }
    void setRealCount(int count);
    int realExitCount() const { return realExitCount_; }
    void setRealExitCount(int count);
    QString lastError() const { return lastError_; }
    // Reports an error: saved(false, text) for a non-empty text, then lastError follows.
    void setLastError(const QString& lastError);

    bool isBusy() const;
    QString waitText() const;

    Q_INVOKABLE void clear();
    Q_INVOKABLE bool loadData(const QUuid& id);
    Q_INVOKABLE bool startEnter();
    Q_INVOKABLE bool stopEnter();
    Q_INVOKABLE bool startExit();
    Q_INVOKABLE bool stopExit();

    // The request URL of a request kind (a state value): 0 and 1 load, 2–7 the operation's path.
    QUrl createUrl(GuestGroupState kind) const;
    bool isWatching() const { return watcher_ != nullptr; }

signals:
    void groupStateChanged();
    void stateTextChanged();
    void vezudedeIdChanged();
    void buildingIdChanged();
    void guestGroupIdChanged();
    void guestVisitPurposeIdChanged();
    void responsibleIdChanged();
    void guestVisitPurposeNameChanged();
    void responsibleNameChanged();
    void guestCountChanged();
    void createdDateTimeChanged();
    void enterEventTimeChanged();
    void exitEventTimeChanged();
    void checkPointIdChanged();
    void realCountChanged();
    void realExitCountChanged();
    void lastErrorChanged();
    void saved(bool isOk, QString errorText);
    void busyChanged();
    void waitTextChanged();

private slots:
    QJsonObject makeGuestGroupObject();
    bool checkData();
    void onReplyFinished(QNetworkReply* reply);
    void onSslErrors(QNetworkReply* reply, QList<QSslError> errors);
    void onNotification(QString name, QJsonObject payload);

private:
    bool post(GuestGroupState kind);
    bool send();
    bool readRecord(bool thenSend);
    void onRecordRead(const QJsonObject& group, bool isRead, bool isUnknownGroup);
    void applyLoaded(const QJsonObject& group);
    static QString unknownOutcomeText();
    void createWatcher();
    void setGuestVisitPurposeName(const QString& name);
    void setResponsibleName(const QString& name);

    GuestGroupState groupState_ = GroupClear;
    QString stateText_;
    QUuid guestGroupId_;
    QUuid responsibleId_;
    int guestCount_ = 0;
    int realCount_ = 0;
    int realExitCount_ = 0;
    QDateTime createdDateTime_;
    QDateTime enterEventTime_;
    QDateTime exitEventTime_;
    QUuid vezudedeId_;
    QUuid buildingId_;
    QUuid checkPointId_;
    QUuid guestVisitPurposeId_;
    QString guestVisitPurposeName_;
    QString responsibleName_;
    ApiLatestRequest* request_;
    VaroWebSocketNotifyWatcher* watcher_ = nullptr;
    GuestGroupState requestKind_ = GroupClear;
    // Reading the record after a step without an answer; `then send` when it is a retry's first step.
    enum class Settle
    {
        None,
        Read,
        ReadThenSend
    };
    Settle settle_ = Settle::None;
    // The step whose outcome is unknown, if any (GroupClear: none).
    GuestGroupState unsettled_ = GroupClear;
    QString lastError_;
};

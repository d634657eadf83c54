#pragma once

#include "codifierapimodel.h"

#include <QList>
#include <QObject>
#include <QUuid>

// Opens a checkpoint of this workstation by hand for one passage inward or outward.
//
// Only the checkpoints of checkPointIdList (the workstation's service settings) may be opened; the same list
// fills checkPointModel() for the dialog's combo box. An open is a write: it asks the server synchronously,
// bounded by the write bound, so the dialog gets its answer in the same call; meanwhile the scene still draws
// (busy, waitText) but takes no input, so no second open starts. Every refusal and every server error is
// reported through checkPointError() and a false result; an open without an answer is reported as of unknown
// outcome, since a door's opening cannot be read back.
class CheckPointOpenObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QUuid> checkPointIdList READ checkPointIdList WRITE setCheckPointIdList NOTIFY
                   checkPointIdListChanged)
    Q_PROPERTY(QUuid vezudedeId READ vezudedeId WRITE setVezudedeId NOTIFY vezudedeIdChanged)
    Q_PROPERTY(bool hasCheckPointToOpen READ hasCheckPointToOpen WRITE setHasCheckPointToOpen NOTIFY
                   hasCheckPointToOpenChanged)
    Q_PROPERTY(QUuid clientId READ clientId WRITE setClientId NOTIFY clientIdChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
public:
    explicit CheckPointOpenObject(QObject* parent = nullptr);
    ~CheckPointOpenObject() override;

    QList<QUuid> checkPointIdList() const { return checkPointIdList_; }
    void setCheckPointIdList(const QList<QUuid>& checkPointIdList);
    QUuid vezudedeId() const { return vezudedeId_; }
    void setVezudedeId(const QUuid& vezudedeId);
    bool hasCheckPointToOpen() const { return hasCheckPointToOpen_; }
    void setHasCheckPointToOpen(bool hasCheckPointToOpen);
    QUuid clientId() const { return clientId_; }
    void setClientId(const QUuid& clientId);
    bool isBusy() const { return busy_; }

    Q_INVOKABLE CodifierApiModel* checkPointModel() const { return checkPointModel_; }
    Q_INVOKABLE bool openEnterCheckPoint(const QUuid& checkPointId);
    Q_INVOKABLE bool openExitCheckPoint(const QUuid& checkPointId);
    Q_INVOKABLE bool closeCheckPoint(const QUuid& checkPointId);

signals:
    void checkPointIdListChanged();
    void vezudedeIdChanged();
    void hasCheckPointToOpenChanged();
    void clientIdChanged();
    void checkPointError(const QString& errorText);
    void busyChanged();

private:
    bool checkData(const QUuid& checkPointId);
    bool openCheckPoint(const QString& method, const QUuid& checkPointId);

    QList<QUuid> checkPointIdList_;
    CodifierApiModel* checkPointModel_ = nullptr;
    QUuid vezudedeId_;
    QUuid clientId_;
    bool hasCheckPointToOpen_ = false;
    bool busy_ = false;
};

#pragma once

#include "cancellablethread.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QUuid>

// A cancellable thread that keeps the bookkeeping of its runs: an id, when the last run started and ended and
// how many runs there were. The times are taken on the thread's started() and finished(), so run() need not
// care. The accessors may be called from any thread.
class TaskThread : public CancellableThread
{
    Q_OBJECT
public:
    explicit TaskThread(QObject* parent = nullptr);

    // The task's name for people (logs): the object name when set, else the class name.
    virtual QString displayName() const;
    // The channel the task reports on: the one set, else displayName().
    virtual QString channelName() const;
    // One line about the task: name, id, last start and end, number of runs.
    virtual QString summaryTaskData() const;
    virtual QUuid taskId() const;
    virtual QDateTime startDt() const;
    virtual QDateTime endDt() const;
    virtual int packNum() const;

    void setChannelName(const QString& channelName);

private:
    void onStarted();
    void onFinished();

    const QUuid taskId_;
    mutable QMutex mutex_;
    QString channelName_;
    QDateTime startDt_;
    QDateTime endDt_;
    int packNum_ = 0;
};

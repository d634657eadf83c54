/*
 * Records the start, end and count of a thread's runs by listening to its own started() and
 * finished() signals. Those slots write in the running thread while others read, so the mutex
 * guards the changing fields.
 */
#include "taskthread.h"

#include <QMutexLocker>

TaskThread::TaskThread(QObject* parent)
    : CancellableThread(parent)
    , taskId_(QUuid::createUuid())
{
    // Direct: started() comes from the new thread before run(), finished() from it after run().
    connect(this, &QThread::started, this, &TaskThread::onStarted, Qt::DirectConnection);
    // A default connection would queue the call to the thread that owns this object, and the time
    // would wait for its event loop.
    connect(this, &QThread::finished, this, &TaskThread::onFinished, Qt::DirectConnection);
}

QString TaskThread::displayName() const
{
    return objectName().isEmpty() ? QString::fromLatin1(metaObject()->className()) : objectName();
}

QString TaskThread::channelName() const
{
    {
        // The inner block releases the mutex before the virtual displayName(): an override calling
        // a locking accessor would deadlock, as the mutex is not recursive.
        QMutexLocker locker(&mutex_);
        if (!channelName_.isEmpty())
            return channelName_;
    }
    return displayName();
}

void TaskThread::setChannelName(const QString& channelName)
{
    QMutexLocker locker(&mutex_);
    channelName_ = channelName;
}

QString TaskThread::summaryTaskData() const
{
    QMutexLocker locker(&mutex_);
    // Reads the fields directly, since startDt() or packNum() would lock again.
    return QStringLiteral("%1 [%2]: run %3, started %4, ended %5")
        .arg(objectName().isEmpty() ? QString::fromLatin1(metaObject()->className()) : objectName(),
             taskId_.toString(QUuid::WithoutBraces))
        .arg(packNum_)
        .arg(startDt_.isValid() ? startDt_.toString(Qt::ISODateWithMs) : QStringLiteral("never"),
             endDt_.isValid() ? endDt_.toString(Qt::ISODateWithMs) : QStringLiteral("-"));
}

QUuid TaskThread::taskId() const
{
    return taskId_;
}

QDateTime TaskThread::startDt() const
{
    QMutexLocker locker(&mutex_);
    return startDt_;
}

QDateTime TaskThread::endDt() const
{
    QMutexLocker locker(&mutex_);
    return endDt_;
}

int TaskThread::packNum() const
{
    QMutexLocker locker(&mutex_);
    return packNum_;
}

void TaskThread::onStarted()
{
    QMutexLocker locker(&mutex_);
    ++packNum_;
    startDt_ = QDateTime::currentDateTime();
    // Cleared so that a repeated run shows "-" until it ends.
    endDt_ = QDateTime();
}

void TaskThread::onFinished()
{
    QMutexLocker locker(&mutex_);
    endDt_ = QDateTime::currentDateTime();
}

#pragma once

#include <QThread>

#include <atomic>

// A thread whose work can be asked to stop. run() looks at isCanceled() between its steps and returns early;
// cancel() may be called from any thread.
class CancellableThread : public QThread
{
    Q_OBJECT
public:
    explicit CancellableThread(QObject* parent = nullptr);

    virtual bool isCanceled() const;
    virtual void cancel();

protected:
    // Called by a derived run() as it starts, so that an earlier cancel() does not stop a new run.
    void resetCanceled();

private:
    std::atomic_bool canceled_{false};
};

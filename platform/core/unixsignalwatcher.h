#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that a service manager or Ctrl+C ends the
// event loop the way a normal end does and the orderly shutdown runs. The signal handler itself only writes
// one byte into a socket pair (all it may safely do); the notifier reads it in the event loop. One watcher
// per process; destroying it puts the default handlers back.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit UnixSignalWatcher(QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

    // False when the socket pair or the handlers could not be set up; the default handlers then stay.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private slots:
    void onActivated();

private:
    QSocketNotifier* m_notifier = nullptr;
};

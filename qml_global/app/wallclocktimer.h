#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QTimer>

// A timer for the scene that keeps the wall clock's time. QML's own Timer counts the scene's animation time,
// which runs ahead of the wall clock on a window drawn without the display's refresh (software drawing, a
// virtual X server): each frame counts a whole refresh however soon it follows the last one. What a guard
// is promised for a set time (a message shown, a memo kept, the journal's return to the newest event) uses
// this one. It speaks Timer's language: interval, running, repeat, triggeredOnStart, start(), stop(),
// restart() and triggered().
class WallClockTimer : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool repeat READ isRepeat WRITE setRepeat NOTIFY repeatChanged)
    Q_PROPERTY(bool triggeredOnStart READ isTriggeredOnStart WRITE setTriggeredOnStart NOTIFY
                   triggeredOnStartChanged)

public:
    explicit WallClockTimer(QObject* parent = nullptr);

    int interval() const;
    void setInterval(int interval);
    bool isRunning() const;
    void setRunning(bool running);
    bool isRepeat() const;
    void setRepeat(bool repeat);
    bool isTriggeredOnStart() const;
    void setTriggeredOnStart(bool triggeredOnStart);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void restart();

    void classBegin() override;
    void componentComplete() override;

signals:
    void triggered();
    void intervalChanged();
    void runningChanged();
    void repeatChanged();
    void triggeredOnStartChanged();

private:
    void arm();
    void onTimeout();

    QTimer m_timer;
    int m_interval = 1000;
    bool m_isRunning = false;
    bool m_isRepeat = false;
    bool m_isTriggeredOnStart = false;
    // While the scene still sets its properties, running only takes effect once all of them are set.
    bool m_isComplete = true;
};

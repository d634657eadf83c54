#include "wallclocktimer.h"

#include "propertysetter.h"

WallClockTimer::WallClockTimer(QObject* parent)
    : QObject(parent)
{
    // Times a guard is promised are kept to the millisecond, not within a coarse timer's slack.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WallClockTimer::onTimeout);
}

int WallClockTimer::interval() const
{
    return m_interval;
}

void WallClockTimer::setInterval(int interval)
{
    // As with Timer, a new interval of a running timer counts from now.
    if (varo::setProperty(this, m_interval, qMax(0, interval), &WallClockTimer::intervalChanged) &&
        m_isRunning)
        arm();
}

bool WallClockTimer::isRunning() const
{
    return m_isRunning;
}

void WallClockTimer::setRunning(bool running)
{
    if (!varo::setProperty(this, m_isRunning, running, &WallClockTimer::runningChanged) || !m_isComplete)
        return;
    if (m_isRunning) {
        arm();
        if (m_isTriggeredOnStart)
            emit triggered();
    } else {
        m_timer.stop();
    }
}

bool WallClockTimer::isRepeat() const
{
    return m_isRepeat;
}

void WallClockTimer::setRepeat(bool repeat)
{
    varo::setProperty(this, m_isRepeat, repeat, &WallClockTimer::repeatChanged);
}

bool WallClockTimer::isTriggeredOnStart() const
{
    return m_isTriggeredOnStart;
}

void WallClockTimer::setTriggeredOnStart(bool triggeredOnStart)
{
    varo::setProperty(this, m_isTriggeredOnStart, triggeredOnStart, &WallClockTimer::triggeredOnStartChanged);
}

void WallClockTimer::start()
{
    setRunning(true);
}

void WallClockTimer::stop()
{
    setRunning(false);
}

void WallClockTimer::restart()
{
    if (!m_isRunning || !m_isComplete) {
        setRunning(true);
        return;
    }
    arm();
    if (m_isTriggeredOnStart)
        emit triggered();
}

void WallClockTimer::classBegin()
{
    m_isComplete = false;
}

void WallClockTimer::componentComplete()
{
    m_isComplete = true;
    if (m_isRunning) {
        arm();
        if (m_isTriggeredOnStart)
            emit triggered();
    }
}

void WallClockTimer::arm()
{
    m_timer.start(m_interval);
}

void WallClockTimer::onTimeout()
{
    // A single shot has stopped by the time its handler runs, so the handler may start it again.
    if (m_isRepeat)
        arm();
    else
        varo::setProperty(this, m_isRunning, false, &WallClockTimer::runningChanged);
    emit triggered();
}

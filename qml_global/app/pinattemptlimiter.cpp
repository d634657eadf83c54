/*
 * Turns a run of refused PINs into growing pauses: refused() sets a deadline, and tick() derives
 * the shown seconds from it and re-arms a one-shot timer until it passes.
 */
#include "pinattemptlimiter.h"

#include "propertysetter.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

PinAttemptLimiter::PinAttemptLimiter(QObject* parent)
    : QObject(parent)
    , m_ticker(new QTimer(this))
{
    m_ticker->setSingleShot(true);
    m_ticker->setTimerType(Qt::PreciseTimer);
    connect(m_ticker, &QTimer::timeout, this, &PinAttemptLimiter::tick);
}

void PinAttemptLimiter::refused()
{
    ++m_refusedInARow;
    if (m_refusedInARow <= freeRefusals)
        return;
    // Doubling stops well before the shift could overflow: the bound is reached after a few steps.
    const int doublings = std::min(m_refusedInARow - freeRefusals - 1, 16);
    // With a first pause of 10 s, refusals 3, 4 and 5 give 10, 20 and 40 s; the 8th would give 320
    // s and is cut to 300.
    const qint64 pauseMs = std::min<qint64>(qint64(m_firstPauseMs) << doublings, maxPauseMs);
    m_lastPauseMs = int(pauseMs);
    m_pauseEnd.setRemainingTime(pauseMs);
    qInfo().noquote() << QStringLiteral("PIN sign-in paused for %1 s after %2 refused PINs in a row")
                             .arg((pauseMs + 999) / 1000)
                             .arg(m_refusedInARow);
    tick();
}

void PinAttemptLimiter::granted()
{
    m_refusedInARow = 0;
    m_pauseEnd = QDeadlineTimer();
    tick();
}

void PinAttemptLimiter::tick()
{
    const qint64 remainingMs = std::max<qint64>(m_pauseEnd.remainingTime(), 0);
    // Rounded up: 9400 ms left shows 10, and the timer is set for 400 ms, when 9 becomes due.
    const int seconds = int((remainingMs + 999) / 1000);
    if (seconds > 0)
        // The next change of the shown seconds.
        m_ticker->start(int(remainingMs - qint64(seconds - 1) * 1000));
    else
        m_ticker->stop();
    varo::setProperty(this, m_secondsLeft, seconds, &PinAttemptLimiter::secondsLeftChanged);
}

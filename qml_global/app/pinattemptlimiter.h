#pragma once

#include <QDeadlineTimer>
#include <QObject>

class QTimer;

// Slows down guessing PINs on the sign-in keypad: the first refusals in a row cost nothing, from the third on
// each one is followed by a pause during which no PIN is taken, twice as long as the one before (up to five
// minutes). A granted sign-in (by any means) starts the count again. secondsLeft() is what the keypad shows,
// whole seconds rounded up; secondsLeftChanged() follows each change of it. GUI thread only.
class PinAttemptLimiter : public QObject
{
    Q_OBJECT
public:
    static constexpr int freeRefusals = 2;
    static constexpr int defaultFirstPauseMs = 10000;
    static constexpr int maxPauseMs = 300000;

    explicit PinAttemptLimiter(QObject* parent = nullptr);

    bool isPaused() const { return m_secondsLeft > 0; }
    int secondsLeft() const { return m_secondsLeft; }
    int refusedInARow() const { return m_refusedInARow; }
    // The length of the pause last started; 0 before the first.
    int lastPauseMs() const { return m_lastPauseMs; }

    void refused();
    void granted();

    // Tests shorten the first pause; the later ones keep doubling from it.
    void setFirstPauseMs(int ms) { m_firstPauseMs = ms; }

signals:
    void secondsLeftChanged();

private:
    void tick();

    int m_refusedInARow = 0;
    int m_firstPauseMs = defaultFirstPauseMs;
    int m_secondsLeft = 0;
    int m_lastPauseMs = 0;
    QDeadlineTimer m_pauseEnd;
    QTimer* m_ticker;
};

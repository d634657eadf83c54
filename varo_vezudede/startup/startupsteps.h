#pragma once

#include <QElapsedTimer>
#include <QStringList>

// Where the start-up time goes: each step writes one log line with its own duration and the time since the
// process entered main(), so that the start-up benchmark (and a person reading the log) sees what a slow
// start spent its time on. Steps noted before the log file is open are written once it is. Nothing is noted
// before start() (the scene tests build the same objects without it).
class StartupSteps
{
public:
    static void start();
    // From now on each step goes to the log at once.
    static void logIsOpen();
    // "start-up step <name>: <n> ms, <m> ms after start"
    static void note(const char* step);

private:
    static QElapsedTimer s_sinceStart;
    static qint64 s_lastMs;
    static bool s_isLogOpen;
    static QStringList s_pending;
};

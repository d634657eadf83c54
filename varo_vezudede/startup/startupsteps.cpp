/*
 * Times start-up steps against one clock and holds their lines until logIsOpen() writes them out
 * in order; the static state has no lock.
 */
#include "startupsteps.h"

#include <QDebug>

QElapsedTimer StartupSteps::s_sinceStart;
qint64 StartupSteps::s_lastMs = 0;
bool StartupSteps::s_isLogOpen = false;
QStringList StartupSteps::s_pending;

void StartupSteps::start()
{
    s_sinceStart.start();
    s_lastMs = 0;
}

void StartupSteps::logIsOpen()
{
    s_isLogOpen = true;
    for (const QString& line : std::as_const(s_pending))
        qInfo().noquote() << line;
    s_pending.clear();
}

void StartupSteps::note(const char* step)
{
    if (!s_sinceStart.isValid())
        return;
    // With the last step noted at 120 ms and this one at 300, the line says 180 ms, 300 ms after
    // start.
    const qint64 nowMs = s_sinceStart.elapsed();
    const QString line = QStringLiteral("start-up step %1: %2 ms, %3 ms after start")
                             .arg(QLatin1String(step))
                             .arg(nowMs - s_lastMs)
                             .arg(nowMs);
    s_lastMs = nowMs;
    if (s_isLogOpen)
        qInfo().noquote() << line;
    else
        s_pending.append(line);
}

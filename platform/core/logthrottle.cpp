/*
 * Counts lines in windows that begin with the first allow() after the last one ran out, not at
 * fixed clock times.
 */
#include "logthrottle.h"

#include <QDebug>

LogThrottle::LogThrottle(const QString& what, int linesPerWindow, qint64 windowMs)
    : m_what(what)
    , m_linesPerWindow(linesPerWindow)
    , m_windowMs(windowMs)
{}

bool LogThrottle::allow()
{
    if (!m_window.isValid() || m_window.elapsed() >= m_windowMs) {
        m_window.start();
        m_written = 0;
    }
    if (m_written >= m_linesPerWindow) {
        // The count before the increment is zero just once per held-back run, so the notice is
        // written a single time.
        if (m_heldBack++ == 0) {
            qWarning().noquote() << QStringLiteral("%1: more than %2 within %3 s; further ones are counted, "
                                                   "not logged")
                                        .arg(m_what)
                                        .arg(m_linesPerWindow)
                                        .arg(m_windowMs / 1000);
        }
        return false;
    }
    ++m_written;
    // The count outlives the window change and is reported when a later call is allowed.
    if (m_heldBack > 0) {
        qWarning().noquote() << QStringLiteral("%1: %2 were not logged").arg(m_what).arg(m_heldBack);
        m_heldBack = 0;
    }
    return true;
}

#pragma once

#include <QElapsedTimer>
#include <QString>

// Keeps a kind of log line that a peer can provoke at will (a malformed message of the application server or
// of the device service) to the first few of each window, so that a flood costs the log a bounded number of
// lines: the first linesPerWindow, one saying that more are counted, and at the first line of a later window
// one with their count. Not thread-safe: one per object, used in that object's thread.
class LogThrottle
{
public:
    // `what` names the kind in those two lines ("malformed messages of the application server").
    explicit LogThrottle(const QString& what, int linesPerWindow = 20, qint64 windowMs = 60000);

    // Whether the line may be written now.
    bool allow();
    int linesPerWindow() const { return m_linesPerWindow; }

private:
    QString m_what;
    int m_linesPerWindow;
    qint64 m_windowMs;
    QElapsedTimer m_window;
    int m_written = 0;
    qint64 m_heldBack = 0;
};

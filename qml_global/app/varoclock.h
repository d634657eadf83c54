#pragma once

#include <QDate>
#include <QDateTime>

// The one place the program asks for "now" where the answer changes what it shows or where it writes: the
// banner countdown and the daily log file. Tests pin the clock to a moment; the program never does.
class VaroClock
{
public:
    static QDateTime now();
    static QDate today();

    // Pins the clock; an invalid date-time returns it to the system clock.
    static void setNow(const QDateTime& moment);
};

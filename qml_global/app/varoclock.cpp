#include "varoclock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
// The log handler reads the clock from any thread.
QMutex clockMutex;
QDateTime pinnedMoment;
} // namespace

QDateTime VaroClock::now()
{
    QMutexLocker locker(&clockMutex);
    return pinnedMoment.isValid() ? pinnedMoment : QDateTime::currentDateTime();
}

QDate VaroClock::today()
{
    return now().date();
}

void VaroClock::setNow(const QDateTime& moment)
{
    QMutexLocker locker(&clockMutex);
    pinnedMoment = moment;
}

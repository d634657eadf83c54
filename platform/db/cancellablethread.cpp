/*
 * Keeps a stop request in two places, an atomic flag and Qt's interruption request, and honours
 * either.
 */
#include "cancellablethread.h"

CancellableThread::CancellableThread(QObject* parent)
    : QThread(parent)
{}

bool CancellableThread::isCanceled() const
{
    return canceled_.load() || isInterruptionRequested();
}

void CancellableThread::cancel()
{
    canceled_.store(true);
    requestInterruption();
}

void CancellableThread::resetCanceled()
{
    canceled_.store(false);
}

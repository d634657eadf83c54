/*
 * Keeps a device open between start() and stop(), leaving the opening and closing to the subclass.
 * Each attempt ends in deviceOpened() or failAndRetry(), and the latter arms a single-shot timer
 * whose timeout leads to the next attempt.
 */
#include "reopeningcardreaderbackend.h"

#include "settingshandler.h"

#include <QDebug>
#include <QTimer>

ReopeningCardReaderBackend::ReopeningCardReaderBackend(QObject* parent)
    : CardReaderBackend(parent)
    , reopenTimer_(new QTimer(this))
{
    reopenMs_ = qMax(100, SettingsHandler::getInstance()
                              ->value(QStringLiteral("card_reader"), QStringLiteral("reopen_ms"), 3000)
                              .toInt());
    reopenTimer_->setSingleShot(true);
    connect(reopenTimer_, &QTimer::timeout, this, &ReopeningCardReaderBackend::reopen);
}

void ReopeningCardReaderBackend::start()
{
    if (running_)
        return;
    running_ = true;
    failureReported_ = false;
    openDevice();
}

void ReopeningCardReaderBackend::stop()
{
    // Cleared first, so that a failure raised while closing cannot arm the timer again.
    running_ = false;
    reopenTimer_->stop();
    closeDevice();
}

void ReopeningCardReaderBackend::reopen()
{
    // A slot on readerError() may call stop() before failAndRetry() starts the timer; that late
    // timeout ends here.
    if (running_)
        openDevice();
}

void ReopeningCardReaderBackend::deviceOpened()
{
    if (failureReported_)
        qInfo().noquote() << "card reader:" << description() << "is open again";
    failureReported_ = false;
}

void ReopeningCardReaderBackend::failAndRetry(const QString& reason)
{
    closeDevice();
    if (!running_)
        return;
    if (!failureReported_) {
        failureReported_ = true;
        const QString text =
            QStringLiteral("%1: %2; retrying every %3 ms").arg(description(), reason).arg(reopenMs_);
        qWarning().noquote() << "card reader:" << text;
        emit readerError(text);
    }
    reopenTimer_->start(reopenMs_);
}

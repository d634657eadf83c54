#pragma once

#include "cardreaderbackend.h"

#include <QString>

class QTimer;

// A card reader on a local device that can fail or vanish and come back (a serial port, an input device).
// start() opens the device. A failure is logged and reported with readerError() once per outage, and the
// device is opened again every "reopen_ms" of section [card_reader] (3000, at least 100) until it opens or
// stop() is called; the first success after an outage is logged.
class ReopeningCardReaderBackend : public CardReaderBackend
{
    Q_OBJECT
public:
    void start() override;
    void stop() override;

protected:
    explicit ReopeningCardReaderBackend(QObject* parent = nullptr);

    // Opens the device, after closeDevice(); ends with deviceOpened() or failAndRetry().
    virtual void openDevice() = 0;
    // Releases the device, if it is open; called on stop() and on every failure.
    virtual void closeDevice() = 0;

    void deviceOpened();
    void failAndRetry(const QString& reason);

private:
    void reopen();

    int reopenMs_ = 3000;
    bool running_ = false;
    bool failureReported_ = false;
    QTimer* reopenTimer_ = nullptr;
};

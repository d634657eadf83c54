#pragma once

#include <QObject>
#include <QString>

// Where a reader's events come from: a device, or the connection to the local device service. Lives on the
// GUI thread; start() opens it (and keeps re-opening it after a failure until stop()); stop() releases it
// and emits nothing.
class ReaderBackend : public QObject
{
    Q_OBJECT
public:
    explicit ReaderBackend(QObject* parent = nullptr);

    virtual void start() = 0;
    virtual void stop() = 0;
    // The source for the log, e.g. "serial port /dev/ttyUSB0 at 9600 baud".
    virtual QString description() const = 0;
};

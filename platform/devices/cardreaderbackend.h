#pragma once

#include "varo.h"

#include <QObject>
#include <QString>

// A source of card reads behind VaroCardReader. Lives on the GUI thread; reports each card once with
// cardRead() and each failure with readerError(). start() opens the device (and keeps re-opening it after a
// failure until stop()); stop() releases it.
class CardReaderBackend : public QObject
{
    Q_OBJECT
public:
    explicit CardReaderBackend(QObject* parent = nullptr);

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual QString description() const = 0;

signals:
    void cardRead(qint64 uid, Varo::VaroCardType type, const QString& name);
    void readerError(const QString& errorText);
};

#pragma once

#include "readerbackend.h"
#include "varo.h"

#include <QString>

// A source of card reads behind VaroCardReader: reports each card once with cardRead() and each failure with
// readerError().
class CardReaderBackend : public ReaderBackend
{
    Q_OBJECT
public:
    explicit CardReaderBackend(QObject* parent = nullptr);

signals:
    void cardRead(qint64 uid, Varo::VaroCardType type, const QString& name);
    void readerError(const QString& errorText);
};

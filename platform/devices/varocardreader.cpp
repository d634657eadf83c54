/*
 * Connects the configured card reader back-end to the signals of the application. createBackend()
 * builds the back-end for the chosen type; its cards pass through onBackendCard(), which filters
 * and time-stamps them, while its errors are forwarded directly, whether or not anyone is
 * listening.
 */
#include "varocardreader.h"

#include "bridgecardreaderbackend.h"
#include "evdevcardreaderbackend.h"
#include "serialcardreaderbackend.h"

#include <QDateTime>
#include <QDebug>

VaroCardReader::VaroCardReader(QObject* parent)
    : DeviceReader({QStringLiteral("card_reader"),
                    QStringLiteral("card reader"),
                    QStringLiteral("card reader"),
                    {{QStringLiteral("bridge"), BridgeReader},
                     {QStringLiteral("serial"), SerialReader},
                     {QStringLiteral("evdev"), EvdevReader}}},
                   parent)
{
    Varo::registerMetaTypes();
}

VaroCardReader* VaroCardReader::instance()
{
    // Lives until the process ends, like the device it stands for.
    static VaroCardReader* reader = new VaroCardReader();
    return reader;
}

ReaderBackend* VaroCardReader::createBackend()
{
    CardReaderBackend* backend = nullptr;
    switch (readerType()) {
    case BridgeReader:
        backend = new BridgeCardReaderBackend(this);
        break;
    case SerialReader:
        backend = new SerialCardReaderBackend(this);
        break;
    case EvdevReader:
        backend = new EvdevCardReaderBackend(this);
        break;
    default:
        return nullptr;
    }
    connect(backend, &CardReaderBackend::cardRead, this, &VaroCardReader::onBackendCard);
    connect(backend, &CardReaderBackend::readerError, this, &VaroCardReader::cardReaderError);
    return backend;
}

void VaroCardReader::onBackendCard(qint64 uid, Varo::VaroCardType type, const QString& name)
{
    // Cards presented while nobody listens are dropped, not kept for later.
    if (!isListening())
        return;
    // The time is taken on arrival here, since the back-end's signal carries none.
    emit newCardReaded(uid, type, name, QDateTime::currentMSecsSinceEpoch());
}

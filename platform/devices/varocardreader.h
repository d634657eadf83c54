#pragma once

#include "devicereader.h"
#include "varo.h"

#include <QString>

// The workstation's card reader.
//
// The back-end is chosen by the local settings, section [card_reader], key "type": "none" (default), "bridge"
// (the local device service, docs/devices.md), "serial" (a reader on a serial port) or "evdev" (a reader that
// types the card number like a keyboard). currentCardReader() is the chosen ReaderType, below 0 for none; a
// reader that is not configured is never opened, and startListen() on it does nothing.
//
// newCardReaded(uid, type, name, readTime) is emitted on the GUI thread for every card the reader reports:
// uid is the card number, type the card technology, name the reader's text for the card kind, readTime the
// moment of the read in milliseconds since the epoch. cardReaderError(text) is emitted when the reader or its
// connection fails; the back-end keeps trying to recover on its own.
class VaroCardReader : public DeviceReader
{
    Q_OBJECT
public:
    enum ReaderType
    {
        NoReader = -1,
        BridgeReader = 0,
        SerialReader = 1,
        EvdevReader = 2
    };
    Q_ENUM(ReaderType)

    explicit VaroCardReader(QObject* parent = nullptr);

    static VaroCardReader* instance();

    Q_INVOKABLE int currentCardReader() const { return readerType(); }

signals:
    void newCardReaded(qint64 uid, Varo::VaroCardType type, const QString& name, qint64 readTime);
    void cardReaderError(const QString& errorText);

protected:
    ReaderBackend* createBackend() override;

private slots:
    void onBackendCard(qint64 uid, Varo::VaroCardType type, const QString& name);
};

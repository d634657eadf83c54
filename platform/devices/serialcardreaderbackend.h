#pragma once

#include "reopeningcardreaderbackend.h"

#include <QByteArray>

class QSerialPort;

// A card reader on a serial port (USB-serial readers of proximity cards). Settings of section [card_reader]:
// "port" (device path, e.g. /dev/ttyUSB0), "baud_rate" (9600), "card_type" (Varo::VaroCardType reported for
// its cards, 1), "reopen_ms" (3000: retry period after the port failed or vanished).
//
// Two framings are read from the same stream:
// - binary frames STX (0x02), ten hex digits (version byte and 32-bit card number), two hex digits of XOR
//   checksum, ETX (0x03), as 125 kHz reader modules send them;
// - text lines ending in CR or LF holding a decimal card number ("0004512345"), a "facility,number" pair
//   ("068,56025") or either after a reader prefix ("Em-Marine[5500] 068,56025").
// Frames with a wrong checksum and lines without a card number are logged and dropped.
class SerialCardReaderBackend : public ReopeningCardReaderBackend
{
    Q_OBJECT
public:
    explicit SerialCardReaderBackend(QObject* parent = nullptr);
    ~SerialCardReaderBackend() override;

    QString description() const override;

    // Parses one text line. Returns false when it holds no card number; *name gets the reader's prefix.
    static bool parseTextLine(const QByteArray& line, qint64* uid, QString* name);
    // Parses the ten hex digits and checksum of a binary frame (without STX/ETX).
    static bool parseHexFrame(const QByteArray& frame, qint64* uid, QString* reason);

protected:
    void openDevice() override;
    void closeDevice() override;

private slots:
    void onReadyRead();
    void onPortError();

private:
    void emitCard(qint64 uid, const QString& name);

    QString portName_;
    int baudRate_ = 9600;
    Varo::VaroCardType cardType_ = Varo::EmMarineCard;
    QSerialPort* port_ = nullptr;
    QByteArray buffer_;
};

#pragma once

#include "reopeningcardreaderbackend.h"

#include <QString>

class QSocketNotifier;

// A card reader that types the card number like a USB keyboard, read directly from its Linux input device so
// that the digits never reach the focused window. Settings of section [card_reader]: "device" (the event
// device, e.g. /dev/input/by-id/usb-...-event-kbd), "card_type" (1), "reopen_ms" (3000), "grab" (true: take
// the device exclusively).
//
// Digit keys (main row and keypad) are collected until Enter; the collected digits are the card number.
// Other keys reset the collection; a number longer than 18 digits is logged and dropped.
class EvdevCardReaderBackend : public ReopeningCardReaderBackend
{
    Q_OBJECT
public:
    explicit EvdevCardReaderBackend(QObject* parent = nullptr);
    ~EvdevCardReaderBackend() override;

    QString description() const override;

    // Digit typed by a key code, or -1.
    static int digitOfKey(int code);

protected:
    void openDevice() override;
    void closeDevice() override;

private slots:
    void onReadable();

private:
    void onKey(int code);

    QString devicePath_;
    Varo::VaroCardType cardType_ = Varo::EmMarineCard;
    bool grab_ = true;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_;
    QString digits_;
};

#pragma once

#include "devicereader.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The workstation's fingerprint reader.
//
// Chosen by the local settings, section [finger_reader], key "type": "none" (default), "bridge" (the local
// device service, docs/devices.md) or "libfprint" (a reader on this machine, LibfprintFingerReaderBackend).
// currentFingerReader() is the chosen ReaderType, below 0 for none; a reader that is not configured is never
// opened.
//
// newFingerImageData(image) carries each fingerprint image as an image file's bytes (BMP from the device
// service and from libfprint readers); fingerReaderError(text) reports reader and connection failures. Both
// are emitted on the GUI thread.
class VaroFingerReader : public DeviceReader
{
    Q_OBJECT
public:
    enum ReaderType
    {
        NoReader = -1,
        BridgeReader = 0,
        LibfprintReader = 1
    };
    Q_ENUM(ReaderType)

    explicit VaroFingerReader(QObject* parent = nullptr);

    static VaroFingerReader* instance();

    Q_INVOKABLE int currentFingerReader() const { return readerType(); }

signals:
    void newFingerImageData(const QByteArray& image);
    void fingerReaderError(const QString& errorText);

protected:
    ReaderBackend* createBackend() override;

private:
    void onBridgeEvent(const QString& event, const QJsonObject& message);
};

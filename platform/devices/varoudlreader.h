#pragma once

#include "devicereader.h"
#include "logthrottle.h"

#include <QJsonObject>
#include <QString>

class VaroUdl;

// The identity-document scanner.
//
// Chosen by the local settings, section [udl_reader], key "type": "none" (default) or "bridge" (the local
// device service, docs/devices.md). currentUdlReader() is the chosen ReaderType, below 0 for none; a reader
// that is not configured is never opened.
//
// lastReaderData() is null until the first document was scanned; from then on it is the same record, refilled
// for each document, and readerDataChanged() follows each refill. udlReaderError(errText) carries a text for
// the guard (Russian) when a scan or the reader fails. Everything is emitted on the GUI thread.
class VaroUdlReader : public DeviceReader
{
    Q_OBJECT
public:
    enum ReaderType
    {
        NoReader = -1,
        BridgeReader = 0
    };
    Q_ENUM(ReaderType)

    explicit VaroUdlReader(QObject* parent = nullptr);

    static VaroUdlReader* instance();

    VaroUdl* lastReaderData() const;

    Q_INVOKABLE int currentUdlReader() const { return readerType(); }

signals:
    void readerDataChanged();
    void udlReaderError(const QString& errText);

protected:
    ReaderBackend* createBackend() override;

private:
    void onBridgeEvent(const QString& event, const QJsonObject& message);

    bool hasData_ = false;
    VaroUdl* data_ = nullptr;
    LogThrottle malformedLog_{QStringLiteral("malformed document messages of the device service")};
};

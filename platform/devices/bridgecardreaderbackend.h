#pragma once

#include "cardreaderbackend.h"
#include "logthrottle.h"

#include <QJsonObject>

class DeviceBridgeClient;

// Card reads from the local device service: "card" events (docs/devices.md).
class BridgeCardReaderBackend : public CardReaderBackend
{
    Q_OBJECT
public:
    explicit BridgeCardReaderBackend(QObject* parent = nullptr);

    void start() override;
    void stop() override;
    QString description() const override;

    // Reads a "card" event. Returns false with a reason when it carries no usable card number.
    static bool parseCardEvent(const QJsonObject& message, qint64* uid, Varo::VaroCardType* type,
                               QString* name, QString* reason);

private:
    void onEvent(const QString& event, const QJsonObject& message);

    DeviceBridgeClient* bridge_ = nullptr;
    LogThrottle malformedLog_{QStringLiteral("malformed card messages of the device service")};
};

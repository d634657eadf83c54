/*
 * Turns messages of the device service into card reads. DeviceBridgeClient, created here for the
 * device "card", delivers each event to onEvent(), which has a card parsed and emits cardRead(),
 * or passes an error text on as readerError(). Malformed and unknown messages are dropped with a
 * throttled warning.
 */
#include "bridgecardreaderbackend.h"

#include "devicebridgeclient.h"

#include <QDebug>

BridgeCardReaderBackend::BridgeCardReaderBackend(QObject* parent)
    : CardReaderBackend(parent)
    , bridge_(new DeviceBridgeClient(QStringLiteral("card"), this))
{
    connect(bridge_, &DeviceBridgeClient::eventReceived, this, &BridgeCardReaderBackend::onEvent);
    connect(bridge_, &DeviceBridgeClient::bridgeError, this, &CardReaderBackend::readerError);
}

void BridgeCardReaderBackend::start()
{
    bridge_->start();
}

void BridgeCardReaderBackend::stop()
{
    bridge_->stop();
}

QString BridgeCardReaderBackend::description() const
{
    return bridge_->description();
}

// On failure only the reason is written; on success the reason is left alone. A missing or
// non-numeric "card_type" counts as EmMarineCard, and a missing name becomes an empty string.
bool BridgeCardReaderBackend::parseCardEvent(const QJsonObject& message, qint64* uid,
                                             Varo::VaroCardType* type, QString* name, QString* reason)
{
    const QJsonValue uidValue = message.value(QStringLiteral("uid"));
    qint64 number = -1;
    if (uidValue.isDouble()) {
        // JSON numbers arrive as doubles, which hold every whole number exactly up to 2^53, the
        // limit used here. 12.5 fails the round trip through qint64.
        const double d = uidValue.toDouble();
        if (d >= 0 && d <= 9007199254740992.0 && d == double(qint64(d)))
            number = qint64(d);
    } else if (uidValue.isString()) {
        bool ok = false;
        // A string can carry the whole qint64 range: " 00123 " gives 123. "-5" parses too, but is
        // refused by the check below.
        number = uidValue.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            number = -1;
    }
    if (number < 0) {
        *reason = QStringLiteral("\"uid\" is missing or not a non-negative whole number");
        return false;
    }
    *uid = number;
    // Types the installation does not know are passed on unchanged.
    *type = Varo::VaroCardType(message.value(QStringLiteral("card_type")).toInt(Varo::EmMarineCard));
    *name = message.value(QStringLiteral("name")).toString();
    return true;
}

void BridgeCardReaderBackend::onEvent(const QString& event, const QJsonObject& message)
{
    if (event == QLatin1String("card")) {
        qint64 uid = 0;
        Varo::VaroCardType type = Varo::UnknownCard;
        QString name;
        QString reason;
        if (!parseCardEvent(message, &uid, &type, &name, &reason)) {
            if (malformedLog_.allow())
                qWarning().noquote() << "card reader (device service): bad card message," << reason
                                     << "; ignored";
            return;
        }
        emit cardRead(uid, type, name);
        return;
    }
    if (event == QLatin1String("error")) {
        emit readerError(message.value(QStringLiteral("text")).toString());
        return;
    }
    if (malformedLog_.allow())
        qWarning().noquote()
            << QStringLiteral("card reader (device service): unknown event \"%1\", ignored").arg(event);
}

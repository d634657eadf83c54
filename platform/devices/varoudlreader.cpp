/*
 * Turns the device service's events into one reused VaroUdl record and signals for the user
 * interface. createBackend() connects the bridge client to onBridgeEvent(), which refills the
 * record from a "document" event and passes on the text of an "error" event. A rejected document
 * leaves the previous record in place.
 */
#include "varoudlreader.h"

#include "devicebridgeclient.h"
#include "varoudl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>

VaroUdlReader::VaroUdlReader(QObject* parent)
    : DeviceReader({QStringLiteral("udl_reader"),
                    QStringLiteral("document reader"),
                    QStringLiteral("document scanner"),
                    {{QStringLiteral("bridge"), BridgeReader}}},
                   parent)
    , data_(new VaroUdl(this))
{}

VaroUdlReader* VaroUdlReader::instance()
{
    // Created on the first call and without a parent, so it belongs to the thread that makes that
    // call.
    static VaroUdlReader* reader = new VaroUdlReader();
    return reader;
}

VaroUdl* VaroUdlReader::lastReaderData() const
{
    return hasData_ ? data_ : nullptr;
}

ReaderBackend* VaroUdlReader::createBackend()
{
    auto* bridge = new DeviceBridgeClient(QStringLiteral("document"), this);
    connect(bridge, &DeviceBridgeClient::eventReceived, this, &VaroUdlReader::onBridgeEvent);
    // The bridge's own error text is dropped in favour of a fixed message for the user.
    connect(bridge, &DeviceBridgeClient::bridgeError, this,
            [this](const QString&) { emit udlReaderError(tr("Нет связи со сканером документов")); });
    return bridge;
}

void VaroUdlReader::onBridgeEvent(const QString& event, const QJsonObject& message)
{
    if (event == QLatin1String("document")) {
        const QJsonValue document = message.value(QStringLiteral("document"));
        QString reason;
        if (!document.isObject()) {
            reason = QStringLiteral("\"document\" is not an object");
        } else if (data_->setFromJson(document.toObject(), &reason)) {
            // Set before the signal, because a slot that calls lastReaderData() on the first
            // document would otherwise get null.
            hasData_ = true;
            emit readerDataChanged();
            return;
        }
        // The throttle limits only the log; the error signal below goes out for each bad document.
        if (malformedLog_.allow())
            qWarning().noquote() << "document reader (device service): bad document message," << reason
                                 << "; ignored";
        emit udlReaderError(tr("Документ не распознан, отсканируйте его еще раз"));
        return;
    }
    if (event == QLatin1String("error")) {
        emit udlReaderError(message.value(QStringLiteral("text")).toString());
        return;
    }
    if (malformedLog_.allow())
        qWarning().noquote()
            << QStringLiteral("document reader (device service): unknown event \"%1\", ignored").arg(event);
}

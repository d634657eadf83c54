#include "varoudlreader.h"

#include "devicebridgeclient.h"
#include "settingshandler.h"
#include "varoudl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>

namespace {
int readerTypeFromSettings()
{
    const QString type =
        SettingsHandler::getInstance()
            ->value(QStringLiteral("udl_reader"), QStringLiteral("type"), QStringLiteral("none"))
            .toString()
            .trimmed()
            .toLower();
    if (type.isEmpty() || type == QLatin1String("none"))
        return VaroUdlReader::NoReader;
    if (type == QLatin1String("bridge"))
        return VaroUdlReader::BridgeReader;
    qWarning().noquote() << QStringLiteral(
                                "document reader: unknown type \"%1\" in [udl_reader]; no document "
                                "scanner is used (known: none, bridge)")
                                .arg(type);
    return VaroUdlReader::NoReader;
}
} // namespace

VaroUdlReader::VaroUdlReader(QObject* parent)
    : QObject(parent)
    , data_(new VaroUdl(this))
{
    readerType_ = readerTypeFromSettings();
}

VaroUdlReader::~VaroUdlReader()
{
    stopListen();
}

VaroUdlReader* VaroUdlReader::instance()
{
    static VaroUdlReader* reader = new VaroUdlReader();
    return reader;
}

VaroUdl* VaroUdlReader::lastReaderData() const
{
    return hasData_ ? data_ : nullptr;
}

void VaroUdlReader::configure()
{
    const bool wasListening = listening_;
    stopListen();
    readerType_ = readerTypeFromSettings();
    if (wasListening)
        startListen();
}

void VaroUdlReader::startListen()
{
    if (readerType_ < 0 || listening_)
        return;
    if (!bridge_) {
        bridge_ = new DeviceBridgeClient(QStringLiteral("document"), this);
        connect(bridge_, &DeviceBridgeClient::eventReceived, this, &VaroUdlReader::onBridgeEvent);
        connect(bridge_, &DeviceBridgeClient::bridgeError, this,
                [this](const QString&) { emit udlReaderError(tr("Нет связи со сканером документов")); });
        qInfo().noquote() << QStringLiteral("document reader: device service %1:%2")
                                 .arg(bridge_->host())
                                 .arg(bridge_->port());
    }
    listening_ = true;
    bridge_->start();
}

void VaroUdlReader::stopListen()
{
    if (!listening_)
        return;
    listening_ = false;
    if (bridge_) {
        bridge_->stop();
        delete bridge_;
    }
}

void VaroUdlReader::onBridgeEvent(const QString& event, const QJsonObject& message)
{
    if (event == QLatin1String("document")) {
        const QJsonValue document = message.value(QStringLiteral("document"));
        QString reason;
        if (!document.isObject()) {
            reason = QStringLiteral("\"document\" is not an object");
        } else if (data_->setFromJson(document.toObject(), &reason)) {
            hasData_ = true;
            emit readerDataChanged();
            return;
        }
        qWarning().noquote() << "document reader (device service): bad document message," << reason
                             << "; ignored";
        emit udlReaderError(tr("Документ не распознан, отсканируйте его еще раз"));
        return;
    }
    if (event == QLatin1String("error")) {
        emit udlReaderError(message.value(QStringLiteral("text")).toString());
        return;
    }
    qWarning().noquote()
        << QStringLiteral("document reader (device service): unknown event \"%1\", ignored").arg(event);
}

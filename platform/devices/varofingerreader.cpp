#include "varofingerreader.h"

#include "devicebridgeclient.h"
#include "settingshandler.h"

#include <QDebug>
#include <QJsonObject>

namespace {
int readerTypeFromSettings()
{
    const QString type =
        SettingsHandler::getInstance()
            ->value(QStringLiteral("finger_reader"), QStringLiteral("type"), QStringLiteral("none"))
            .toString()
            .trimmed()
            .toLower();
    if (type.isEmpty() || type == QLatin1String("none"))
        return VaroFingerReader::NoReader;
    if (type == QLatin1String("bridge"))
        return VaroFingerReader::BridgeReader;
    qWarning().noquote() << QStringLiteral(
                                "finger reader: unknown type \"%1\" in [finger_reader]; no fingerprint "
                                "reader is used (known: none, bridge)")
                                .arg(type);
    return VaroFingerReader::NoReader;
}
} // namespace

VaroFingerReader::VaroFingerReader(QObject* parent)
    : QObject(parent)
{
    readerType_ = readerTypeFromSettings();
}

VaroFingerReader::~VaroFingerReader()
{
    stopListen();
}

VaroFingerReader* VaroFingerReader::instance()
{
    static VaroFingerReader* reader = new VaroFingerReader();
    return reader;
}

void VaroFingerReader::configure()
{
    const bool wasListening = listening_;
    stopListen();
    readerType_ = readerTypeFromSettings();
    if (wasListening)
        startListen();
}

void VaroFingerReader::startListen()
{
    if (readerType_ < 0 || listening_)
        return;
    if (!bridge_) {
        bridge_ = new DeviceBridgeClient(QStringLiteral("finger"), this);
        connect(bridge_, &DeviceBridgeClient::eventReceived, this, &VaroFingerReader::onBridgeEvent);
        connect(bridge_, &DeviceBridgeClient::bridgeError, this, &VaroFingerReader::fingerReaderError);
        qInfo().noquote() << QStringLiteral("finger reader: device service %1:%2")
                                 .arg(bridge_->host())
                                 .arg(bridge_->port());
    }
    listening_ = true;
    bridge_->start();
}

void VaroFingerReader::stopListen()
{
    if (!listening_)
        return;
    listening_ = false;
    if (bridge_) {
        bridge_->stop();
        delete bridge_;
    }
}

void VaroFingerReader::onBridgeEvent(const QString& event, const QJsonObject& message)
{
    if (event == QLatin1String("finger")) {
        const QByteArray text = message.value(QStringLiteral("image")).toString().toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (text.isEmpty() || !decoded) {
            qWarning()
                << "finger reader (device service): the \"image\" of a finger message is missing or not "
                   "Base64; ignored";
            return;
        }
        emit newFingerImageData(decoded.decoded);
        return;
    }
    if (event == QLatin1String("error")) {
        emit fingerReaderError(message.value(QStringLiteral("text")).toString());
        return;
    }
    qWarning().noquote()
        << QStringLiteral("finger reader (device service): unknown event \"%1\", ignored").arg(event);
}

#include "varocardreader.h"

#include "bridgecardreaderbackend.h"
#include "evdevcardreaderbackend.h"
#include "serialcardreaderbackend.h"
#include "settingshandler.h"

#include <QDateTime>
#include <QDebug>

namespace {
int readerTypeFromSettings()
{
    const QString type =
        SettingsHandler::getInstance()
            ->value(QStringLiteral("card_reader"), QStringLiteral("type"), QStringLiteral("none"))
            .toString()
            .trimmed()
            .toLower();
    if (type.isEmpty() || type == QLatin1String("none"))
        return VaroCardReader::NoReader;
    if (type == QLatin1String("bridge"))
        return VaroCardReader::BridgeReader;
    if (type == QLatin1String("serial"))
        return VaroCardReader::SerialReader;
    if (type == QLatin1String("evdev"))
        return VaroCardReader::EvdevReader;
    qWarning().noquote() << QStringLiteral(
                                "card reader: unknown type \"%1\" in [card_reader]; no card reader is "
                                "used (known: none, bridge, serial, evdev)")
                                .arg(type);
    return VaroCardReader::NoReader;
}
} // namespace

VaroCardReader::VaroCardReader(QObject* parent)
    : QObject(parent)
{
    Varo::registerMetaTypes();
    readerType_ = readerTypeFromSettings();
}

VaroCardReader::~VaroCardReader()
{
    stopListen();
}

VaroCardReader* VaroCardReader::instance()
{
    // Lives until the process ends, like the device it stands for.
    static VaroCardReader* reader = new VaroCardReader();
    return reader;
}

void VaroCardReader::configure()
{
    const bool wasListening = listening_;
    stopListen();
    readerType_ = readerTypeFromSettings();
    if (wasListening)
        startListen();
}

void VaroCardReader::startListen()
{
    if (readerType_ < 0 || listening_)
        return;
    if (!backend_) {
        switch (readerType_) {
        case BridgeReader:
            backend_ = new BridgeCardReaderBackend(this);
            break;
        case SerialReader:
            backend_ = new SerialCardReaderBackend(this);
            break;
        case EvdevReader:
            backend_ = new EvdevCardReaderBackend(this);
            break;
        default:
            return;
        }
        connect(backend_, &CardReaderBackend::cardRead, this, &VaroCardReader::onBackendCard);
        connect(backend_, &CardReaderBackend::readerError, this, &VaroCardReader::cardReaderError);
        qInfo().noquote() << "card reader:" << backend_->description();
    }
    listening_ = true;
    backend_->start();
}

void VaroCardReader::stopListen()
{
    if (!listening_)
        return;
    listening_ = false;
    if (backend_) {
        backend_->stop();
        delete backend_;
    }
}

void VaroCardReader::onBackendCard(qint64 uid, Varo::VaroCardType type, const QString& name)
{
    if (!listening_)
        return;
    emit newCardReaded(uid, type, name, QDateTime::currentMSecsSinceEpoch());
}

/*
 * Connects a fingerprint source to the signals of the application. A LibfprintFingerReaderBackend
 * delivers images that are forwarded as they are, while the device service sends JSON messages,
 * which onBridgeEvent() checks and decodes first. Errors from either source end in
 * fingerReaderError().
 */
#include "varofingerreader.h"

#include "devicebridgeclient.h"
#include "libfprintfingerreaderbackend.h"

#include <QDebug>
#include <QJsonObject>

VaroFingerReader::VaroFingerReader(QObject* parent)
    : DeviceReader(
          {QStringLiteral("finger_reader"),
           QStringLiteral("finger reader"),
           QStringLiteral("fingerprint reader"),
           {{QStringLiteral("bridge"), BridgeReader}, {QStringLiteral("libfprint"), LibfprintReader}}},
          parent)
{}

VaroFingerReader* VaroFingerReader::instance()
{
    static VaroFingerReader* reader = new VaroFingerReader();
    return reader;
}

ReaderBackend* VaroFingerReader::createBackend()
{
    if (readerType() == LibfprintReader) {
        auto* reader = new LibfprintFingerReaderBackend(this);
        connect(reader, &LibfprintFingerReaderBackend::imageCaptured, this,
                &VaroFingerReader::newFingerImageData);
        connect(reader, &LibfprintFingerReaderBackend::readerError, this,
                &VaroFingerReader::fingerReaderError);
        return reader;
    }
    // Every type other than LibfprintReader gets the device service; there is no null result here.
    auto* bridge = new DeviceBridgeClient(QStringLiteral("finger"), this);
    connect(bridge, &DeviceBridgeClient::eventReceived, this, &VaroFingerReader::onBridgeEvent);
    connect(bridge, &DeviceBridgeClient::bridgeError, this, &VaroFingerReader::fingerReaderError);
    return bridge;
}

void VaroFingerReader::onBridgeEvent(const QString& event, const QJsonObject& message)
{
    if (event == QLatin1String("finger")) {
        const QByteArray text = message.value(QStringLiteral("image")).toString().toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        // An empty text is valid Base64 for no bytes, so it is tested separately; a missing or
        // non-string "image" also arrives as empty text. The abort option makes a stray character
        // fail the decoding instead of being skipped, so a damaged image is not passed on.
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
        // Without a "text" the error is still reported, with an empty string.
        emit fingerReaderError(message.value(QStringLiteral("text")).toString());
        return;
    }
    qWarning().noquote()
        << QStringLiteral("finger reader (device service): unknown event \"%1\", ignored").arg(event);
}

/*
 * Turns the byte stream of a serial port into card events. openDevice() sets up the port and
 * connects its signals; arriving bytes collect in buffer_, from which onReadyRead() cuts frames
 * and lines for the two parsers, and emitCard() reports the number they find. A piece without an
 * end waits in buffer_ for more bytes. A port error goes to failAndRetry(), which closes the port
 * and arms the timer for the next openDevice().
 */
#include "serialcardreaderbackend.h"

#include "settingshandler.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSerialPort>

namespace {
const QString readerSection = QStringLiteral("card_reader");
constexpr char stx = 0x02;
constexpr char etx = 0x03;
constexpr int maxPending = 256;
} // namespace

SerialCardReaderBackend::SerialCardReaderBackend(QObject* parent)
    : ReopeningCardReaderBackend(parent)
{
    SettingsHandler* settings = SettingsHandler::getInstance();
    portName_ =
        settings->value(readerSection, QStringLiteral("port"), QStringLiteral("/dev/ttyUSB0")).toString();
    baudRate_ = settings->value(readerSection, QStringLiteral("baud_rate"), 9600).toInt();
    cardType_ = Varo::VaroCardType(
        settings->value(readerSection, QStringLiteral("card_type"), int(Varo::EmMarineCard)).toInt());
}

SerialCardReaderBackend::~SerialCardReaderBackend()
{
    // Has to happen here: after this destructor a virtual call no longer reaches this class's
    // closeDevice().
    stop();
}

QString SerialCardReaderBackend::description() const
{
    return QStringLiteral("serial port %1 at %2 baud").arg(portName_).arg(baudRate_);
}

void SerialCardReaderBackend::closeDevice()
{
    if (port_) {
        // Disconnected first, so that closing cannot call back into onPortError(). deleteLater()
        // is needed because this may run inside a signal of the same port, as when onPortError()
        // leads here.
        port_->disconnect(this);
        port_->close();
        port_->deleteLater();
        port_ = nullptr;
    }
}

void SerialCardReaderBackend::openDevice()
{
    closeDevice();
    // Bytes of the last connection never start a card of this one.
    buffer_.clear();
    port_ = new QSerialPort(portName_, this);
    port_->setBaudRate(baudRate_);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    // The signals are connected only after a successful open(), so a failed one is handled once,
    // by this branch, and not by onPortError() as well.
    if (!port_->open(QIODevice::ReadOnly)) {
        failAndRetry(port_->errorString());
        return;
    }
    connect(port_, &QSerialPort::readyRead, this, &SerialCardReaderBackend::onReadyRead);
    connect(port_, &QSerialPort::errorOccurred, this, &SerialCardReaderBackend::onPortError);
    deviceOpened();
}

void SerialCardReaderBackend::onPortError()
{
    // QSerialPort also signals NoError, and a timeout does not mean that the device is gone;
    // neither may close the port.
    if (!port_ || port_->error() == QSerialPort::NoError || port_->error() == QSerialPort::TimeoutError)
        return;
    failAndRetry(port_->errorString());
}

void SerialCardReaderBackend::onReadyRead()
{
    if (!port_)
        return;
    buffer_.append(port_->readAll());
    // One read may bring part of a card or several cards, so this runs until what is left has no
    // end yet, then breaks out to the size check below.
    for (;;) {
        if (buffer_.isEmpty())
            return;
        if (buffer_.at(0) == stx) {
            const int end = buffer_.indexOf(etx);
            if (end < 0)
                break;
            // With STX at 0 and ETX at 13, mid(1, 12) yields the 12 digits between them; all 14
            // bytes are then removed, whether or not they parse.
            const QByteArray frame = buffer_.mid(1, end - 1);
            buffer_.remove(0, end + 1);
            qint64 uid = 0;
            QString reason;
            if (parseHexFrame(frame, &uid, &reason))
                emitCard(uid, QString());
            else
                qWarning().noquote() << "card reader:" << description() << ": bad frame," << reason
                                     << "; ignored";
            continue;
        }
        int end = -1;
        for (int i = 0; i < buffer_.size(); ++i) {
            const char c = buffer_.at(i);
            // STX ends a text too, so a frame after an unfinished line is still recognised. It
            // stays in the buffer for the next pass, while CR or LF is removed; of a CR LF pair
            // the LF leaves an empty line, which is skipped.
            if (c == '\r' || c == '\n' || c == stx) {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        const QByteArray line = buffer_.left(end).trimmed();
        buffer_.remove(0, buffer_.at(end) == stx ? end : end + 1);
        if (line.isEmpty())
            continue;
        qint64 uid = 0;
        QString name;
        if (parseTextLine(line, &uid, &name))
            emitCard(uid, name);
        else
            qWarning().noquote() << "card reader:" << description() << ": no card number in"
                                 << QString::fromLatin1(line.left(64)).toHtmlEscaped() << "; ignored";
    }
    // Keeps input that never brings an end mark from growing the buffer without limit.
    if (buffer_.size() > maxPending) {
        qWarning().noquote() << "card reader:" << description() << ":" << buffer_.size()
                             << "bytes without a line end or frame end, dropped";
        buffer_.clear();
    }
}

void SerialCardReaderBackend::emitCard(qint64 uid, const QString& name)
{
    emit cardRead(uid, cardType_, name);
}

bool SerialCardReaderBackend::parseTextLine(const QByteArray& line, qint64* uid, QString* name)
{
    // Captures 1 to 3 are prefix, facility and number; 4 and 5 are prefix and plain number. A
    // prefix cannot start with a digit, so "12 345" does not match.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(?:([^\\[\\]\\d][^\\[\\]]*?)\\s*(?:\\[[0-9A-Fa-f]*\\])?\\s+)?(\\d{1,3}),(\\d{1,5})\\s*$|"
        "^\\s*(?:([^\\[\\]\\d][^\\[\\]]*?)\\s*(?:\\[[0-9A-Fa-f]*\\])?\\s+)?(\\d{1,18})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return false;
    if (!match.captured(2).isEmpty()) {
        const qint64 facility = match.captured(2).toLongLong();
        const qint64 number = match.captured(3).toLongLong();
        // Three and five digits can exceed 8 and 16 bits, which would mix the two parts.
        // "068,56025" passes and gives 68 * 65536 + 56025 = 4512473.
        if (facility > 255 || number > 65535)
            return false;
        *uid = (facility << 16) | number;
        *name = match.captured(1).trimmed();
        return true;
    }
    bool ok = false;
    *uid = match.captured(5).toLongLong(&ok, 10);
    *name = match.captured(4).trimmed();
    return ok;
}

bool SerialCardReaderBackend::parseHexFrame(const QByteArray& frame, qint64* uid, QString* reason)
{
    if (frame.size() != 12) {
        *reason = QStringLiteral("%1 characters between STX and ETX instead of 12").arg(frame.size());
        return false;
    }
    const QByteArray bytes = QByteArray::fromHex(frame);
    // fromHex() skips characters that are not hex digits, and 11 good digits still make 6 bytes,
    // so only the comparison with the re-encoded text finds a single stray character.
    if (bytes.size() != 6 || bytes.toHex().toUpper() != frame.toUpper()) {
        *reason = QStringLiteral("not hexadecimal");
        return false;
    }
    // For "010044DAD946" the XOR of 01, 00, 44, DA and D9 is 46, which matches, and the number is
    // 0x0044DAD9 = 4512473. The version byte counts in the checksum but not in the number. The
    // quint8 casts stop bytes from 80 up being sign-extended.
    quint8 sum = 0;
    for (int i = 0; i < 5; ++i)
        sum ^= quint8(bytes.at(i));
    if (sum != quint8(bytes.at(5))) {
        *reason = QStringLiteral("checksum mismatch");
        return false;
    }
    *uid = (qint64(quint8(bytes.at(1))) << 24) | (qint64(quint8(bytes.at(2))) << 16) |
           (qint64(quint8(bytes.at(3))) << 8) | qint64(quint8(bytes.at(4)));
    return true;
}

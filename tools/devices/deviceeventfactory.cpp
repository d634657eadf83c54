/*
 * Turns user input into the JSON events that a device service passes to its listeners. Each
 * builder checks its input first and returns either a full event, with its kind under "event", or
 * an empty object with *error set. Fingers and documents come from a file if the source names one,
 * and otherwise from the built-in generators. visitorFinger only maps a preset to a finger name
 * and leaves the image to finger.
 */
#include "deviceeventfactory.h"

#include "demodocuments.h"
#include "serialcardreaderbackend.h"
#include "syntheticfinger.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

// The card reader's own line parser checks the number and yields the uid, so input is accepted
// here just as that parser accepts it. The event carries the original text next to the uid; the
// reader name that the parser gives is not used.
QJsonObject DeviceEventFactory::card(const QString& number, int cardType, const QString& name, QString* error)
{
    qint64 uid = 0;
    QString readerName;
    if (!SerialCardReaderBackend::parseTextLine(number.toLatin1(), &uid, &readerName)) {
        *error = QStringLiteral("\"%1\" is not a card number (digits, or facility,number)").arg(number);
        return {};
    }
    return {{QStringLiteral("event"), QStringLiteral("card")},
            {QStringLiteral("uid"), uid},
            {QStringLiteral("card_type"), cardType},
            {QStringLiteral("name"), name},
            {QStringLiteral("text"), number}};
}

// An existing file wins over a synthetic finger of the same name, and its bytes are sent as they
// are: take, blurRadius and contrast affect generated images only.
QJsonObject DeviceEventFactory::finger(const QString& source, int take, double blurRadius, double contrast,
                                       QString* error)
{
    QByteArray image;
    if (QFileInfo(source).isFile()) {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("can't read %1: %2").arg(source, file.errorString());
            return {};
        }
        image = file.readAll();
    } else {
        SyntheticFinger::Options options;
        options.blurRadius = blurRadius;
        options.contrast = contrast;
        image = SyntheticFinger::bmp(source, take, options);
    }
    // Catches both an empty file and a generator that gave nothing.
    if (image.isEmpty()) {
        *error = QStringLiteral("no image from %1").arg(source);
        return {};
    }
    // JSON can't hold raw bytes, so the image travels as Base64, about a third longer: 3000 bytes
    // become 4000 characters.
    return {{QStringLiteral("event"), QStringLiteral("finger")},
            {QStringLiteral("image"), QString::fromLatin1(image.toBase64())}};
}

// Also printed in visitorFinger's error text, so a preset added there belongs in this list too.
QStringList DeviceEventFactory::visitorFingerPresets()
{
    return {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("smudged"),
            QStringLiteral("enrolled")};
}

// With preset "right" and no visitor, the finger is "visitor-right-thumb". "left" and "smudged"
// share one name and differ only in blur, so they show the same thumb. "enrolled" ignores the
// visitor.
QJsonObject DeviceEventFactory::visitorFinger(const QString& preset, const QString& visitor, int take,
                                              QString* error)
{
    const QString name = visitor.isEmpty() ? QStringLiteral("visitor") : visitor;
    if (preset == QLatin1String("left"))
        return finger(name + QStringLiteral("-left-thumb"), take, 0.0, 1.0, error);
    if (preset == QLatin1String("right"))
        return finger(name + QStringLiteral("-right-thumb"), take, 0.0, 1.0, error);
    // A smear of 3 px takes the plug-in's quality well below the usual minimum of 20.
    if (preset == QLatin1String("smudged"))
        return finger(name + QStringLiteral("-left-thumb"), take, 3.0, 1.0, error);
    // The first of the demo employees with enrolled thumbs; the server knows this finger.
    if (preset == QLatin1String("enrolled"))
        return finger(QStringLiteral("staff1-left-thumb"), take, 0.0, 1.0, error);
    *error = QStringLiteral("unknown visitor finger \"%1\" (%2)")
                 .arg(preset, visitorFingerPresets().join(QStringLiteral(", ")));
    return {};
}

QJsonObject DeviceEventFactory::document(const QString& source, QString* error)
{
    QJsonObject document;
    if (QFileInfo(source).isFile()) {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("can't read %1: %2").arg(source, file.errorString());
            return {};
        }
        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
        // False for broken JSON and for valid JSON of another kind, such as an array.
        if (!json.isObject()) {
            *error = QStringLiteral("%1 is not a JSON object (%2)").arg(source, parseError.errorString());
            return {};
        }
        document = json.object();
        // Unwraps a file that holds {"document": {...}}; without this the event would carry the
        // document one level too deep.
        if (document.value(QStringLiteral("document")).isObject())
            document = document.value(QStringLiteral("document")).toObject();
    } else {
        document = DemoDocuments::document(source);
        // An empty object is how an unknown demo name shows itself; the error then lists the known
        // names.
        if (document.isEmpty()) {
            *error = QStringLiteral("\"%1\" is neither a file nor a demo visitor (%2)")
                         .arg(source, DemoDocuments::names().join(QStringLiteral(", ")));
            return {};
        }
    }
    return {{QStringLiteral("event"), QStringLiteral("document")}, {QStringLiteral("document"), document}};
}

// `text` is the message the event will carry, while `error` receives this function's own failure.
// The device must be one of the three kinds, since the service routes an error event by it.
QJsonObject DeviceEventFactory::error(const QString& device, const QString& text, QString* error)
{
    if (device != QLatin1String("card") && device != QLatin1String("finger") &&
        device != QLatin1String("document")) {
        *error = QStringLiteral("unknown device \"%1\" (card, finger or document)").arg(device);
        return {};
    }
    return {{QStringLiteral("event"), QStringLiteral("error")},
            {QStringLiteral("device"), device},
            {QStringLiteral("text"), text}};
}
